#include "bench/catalogue_workloads.h"

#include <chrono>
#include <string>
#include <vector>

#include "bench/catalogue_file.h"
#include "bench/catalogue_module.h"
#include "kit/com_ptr.h"

namespace catalogue_bench {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The ID and name of entry i as CatalogueText writes them.
LONG IdOf(size_t i) { return static_cast<LONG>(1000 + i); }

bool IsEntry(IDispatch* found, LONG id) {
    kit::ComPtr<DIBraktRunString> entry;
    LONG value = -1;
    return found && SUCCEEDED(found->QueryInterface(IID_DIBraktRunString, entry.put_void())) &&
           SUCCEEDED(entry->get_ID(&value)) && value == id;
}

}  // namespace

bool MeasureFinds(IOrvexPropStorage* collection, size_t n, FindFigures& f) {
    kit::ComPtr<DIBraktRunStrings> list;
    if (n == 0 || FAILED(collection->QueryInterface(IID_DIBraktRunStrings, list.put_void()))) return false;
    // Entries spread over the list, the last one among them.
    const size_t finds = n < 20000 ? n : 20000;
    std::vector<size_t> wanted(finds);
    for (size_t k = 0; k < finds; ++k) wanted[k] = (k * 7919 + n - 1) % n;
    std::vector<BSTR> names(finds);
    for (size_t k = 0; k < finds; ++k) names[k] = WideText(EntryValue(0, wanted[k]));

    bool ok = true;
    IDispatch* found = nullptr;
    auto t0 = Clock::now();
    ok = list->IDFind(IdOf(n - 1), &found) == S_OK && IsEntry(found, IdOf(n - 1)) && ok;
    f.firstID = Since(t0);
    if (found) found->Release();
    t0 = Clock::now();
    for (size_t k = 0; k < finds; ++k) {
        found = nullptr;
        ok = list->IDFind(IdOf(wanted[k]), &found) == S_OK && ok;
        if (found) found->Release();
    }
    f.perID = Since(t0) / finds;
    ok = list->IDFind(-5, &found) == E_FAIL && ok;

    BSTR last = WideText(EntryValue(0, n - 1));
    found = nullptr;
    t0 = Clock::now();
    ok = list->NameFind(last, &found) == S_OK && IsEntry(found, IdOf(n - 1)) && ok;
    f.firstName = Since(t0);
    if (found) found->Release();
    SysFreeString(last);
    t0 = Clock::now();
    for (size_t k = 0; k < finds; ++k) {
        found = nullptr;
        ok = list->NameFind(names[k], &found) == S_OK && ok;
        if (found) found->Release();
    }
    f.perName = Since(t0) / finds;
    for (size_t k = 0; k < finds; ++k) SysFreeString(names[k]);
    return ok;
}

bool MeasureLateBound(IDispatch* entry, LateBoundFigures& f) {
    const int calls = 200000;
    BSTR name = WideText("DisplayTitle");
    LPOLESTR names[] = {name};
    DISPID id = 0;
    bool ok = entry->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id) == S_OK;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
        DISPID got = 0;
        ok = entry->GetIDsOfNames(IID_NULL, names, 1, 0x409, &got) == S_OK && got == id && ok;
    }
    f.getIDs = Since(t0) / calls;
    t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
        VARIANT result;
        VariantInit(&result);
        ok = entry->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) == S_OK && ok;
        VariantClear(&result);
    }
    f.invoke = Since(t0) / calls;
    t0 = Clock::now();
    for (int i = 0; i < calls; ++i) {
        DISPID got = 0;
        VARIANT result;
        VariantInit(&result);
        ok = entry->GetIDsOfNames(IID_NULL, names, 1, 0x409, &got) == S_OK &&
             entry->Invoke(got, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) == S_OK &&
             ok;
        VariantClear(&result);
    }
    f.both = Since(t0) / calls;
    SysFreeString(name);
    return ok;
}

}  // namespace catalogue_bench
