// A compiled client of the run-string catalogue: loads a catalogue file into
// a Brakt.RunStrings collection and reads it through DIBraktRunStrings2.
//
//   example_client CATALOGUE.ini            the registered classes (CoCreateInstance)
//   example_client CATALOGUE.ini MODULE     MODULE loaded directly (no registration)
//
// The file name should be a full path: the module hands it to the profile
// functions, which look bare names up in the Windows folder.
#include <cstdio>
#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/variant.h"
#include "platform/windows_api.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);

// Narrow text as the module's BSTR (the module narrows it again with the same code page).
kit::UniqueBstr ToBstr(const std::string& text) {
    std::vector<OLECHAR> wide(text.size() + 1);
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    return kit::UniqueBstr::attach(SysAllocStringLen(wide.data(), n > 0 ? static_cast<UINT>(n - 1) : 0));
}

// A BSTR for printing: UTF-8.
std::string Text(BSTR text) {
    if (!text || SysStringLen(text) == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), &out[0], n, nullptr, nullptr);
    }
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

void PrintEntry(const char* label, IDispatch* dispatch) {
    kit::ComPtr<DIBraktRunString3> entry;
    if (FAILED(dispatch->QueryInterface(IID_DIBraktRunString3, entry.put_void()))) return;
    kit::UniqueBstr name, exe, title;
    LONG id = 0;
    entry->get_Name(name.put());
    entry->get_ID(&id);
    entry->get_Exe(exe.put());
    entry->get_DisplayTitle(title.put());
    std::printf("%s%ld  %s  [%s]  %s\n", label, static_cast<long>(id), Text(name.get()).c_str(),
                Text(title.get()).c_str(), Text(exe.get()).c_str());
}

int Run(const char* catalogue, const char* modulePath) {
    kit::ComPtr<DIBraktRunStrings2> runStrings;
    HMODULE module = nullptr;
    HRESULT hr;
    if (modulePath) {
        // Registration-free: the module's own class factory.
        module = LoadLibraryA(modulePath);
        auto getClassObject = module ? reinterpret_cast<GetClassObjectFn>(
                                           reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")))
                                     : nullptr;
        if (!getClassObject) {
            std::fprintf(stderr, "cannot load %s\n", modulePath);
            return 3;
        }
        kit::ComPtr<IClassFactory> factory;
        hr = getClassObject(CLSID_BraktRunStrings, IID_IClassFactory, factory.put_void());
        if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_DIBraktRunStrings2, runStrings.put_void());
    } else {
        hr = CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_DIBraktRunStrings2,
                              runStrings.put_void());
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create Brakt.RunStrings (0x%08lX)\n", static_cast<unsigned long>(hr));
        return 3;
    }

    {
        // Load the catalogue: collection section "RunStrings" (prefix "^", no index).
        kit::ComPtr<IOrvexPropStorage> storage = runStrings.try_query<IOrvexPropStorage>();
        kit::UniqueBstr file = ToBstr(catalogue);
        kit::UniqueBstr prefix = ToBstr("^");
        hr = storage ? storage->IniLoad(file.get(), prefix.get(), -1) : E_NOINTERFACE;
        if (FAILED(hr)) {
            std::fprintf(stderr, "IniLoad failed (0x%08lX)\n", static_cast<unsigned long>(hr));
            return 3;
        }

        kit::UniqueBstr name;
        LONG count = 0;
        runStrings->get_Name(name.put());
        runStrings->get_Count(&count);
        std::printf("collection %s: %ld entries\n", Text(name.get()).c_str(), static_cast<long>(count));

        // Item is 1-based and hands out a VARIANT holding the entry.
        for (LONG i = 1; i <= count; ++i) {
            kit::UniqueVariant item;
            if (SUCCEEDED(runStrings->get_Item(i, item.put())) && item->vt == VT_DISPATCH) {
                PrintEntry("  ", item->pdispVal);
            }
        }

        kit::ComPtr<IDispatch> found;
        if (SUCCEEDED(runStrings->IDFind(8, found.put()))) PrintEntry("IDFind(8): ", found.get());
        kit::UniqueBstr wanted = ToBstr("Copy settings");
        if (SUCCEEDED(runStrings->NameFind(wanted.get(), found.put()))) PrintEntry("NameFind: ", found.get());
        if (runStrings->IDFind(999, found.put()) == E_FAIL) std::printf("IDFind(999): no such entry\n");
    }

    runStrings = nullptr;
    if (module) FreeLibrary(module);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: example_client CATALOGUE.ini [MODULE]\n");
        return 2;
    }
    CoInitialize(nullptr);
    const int rc = Run(argv[1], argc == 3 ? argv[2] : nullptr);
    CoUninitialize();
    return rc;
}
