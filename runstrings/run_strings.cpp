#include "runstrings/run_strings.h"

#include <atomic>

namespace comobjs {

HRESULT CreateRunStrings(DIBraktRunStrings2** out) noexcept {
    *out = nullptr;
    kit::CComObject<CBraktRunStrings>* p = nullptr;
    RETURN_IF_FAILED(kit::CComObject<CBraktRunStrings>::CreateInstance(&p));
    p->AddRef();
    const HRESULT hr = p->QueryInterface(IID_DIBraktRunStrings2, reinterpret_cast<void**>(out));
    p->Release();
    return hr;
}

namespace run_strings_detail {

namespace {

// One empty text for every comparison, made on first need and freed with the
// module; null while memory is short.
class SharedEmptyText {
public:
    ~SharedEmptyText() { SysFreeString(text_.load()); }
    BSTR Get() noexcept {
        BSTR text = text_.load(std::memory_order_acquire);
        if (text) return text;
        BSTR made = SysAllocStringLen(nullptr, 0);
        if (!made) return nullptr;
        if (text_.compare_exchange_strong(text, made, std::memory_order_acq_rel)) return made;
        SysFreeString(made);
        return text;
    }

private:
    std::atomic<BSTR> text_{nullptr};
};

SharedEmptyText g_emptyText;

}  // namespace

NameMatch::NameMatch(BSTR name) noexcept {
    empty_ = g_emptyText.Get();
    if (!name) {
        wanted_ = empty_;  // a null name is the empty text
        return;
    }
    const UINT length = SysStringLen(name);
    UINT used = 0;
    while (used < length && name[used] != 0) ++used;
    if (used == length) {
        wanted_ = name;
        return;
    }
    bool ok = true;
    copy_ = kit::UniqueBstr::attach(kit::CopyBstrToNul(name, &ok));
    wanted_ = copy_.get();  // never null where the copy succeeded
}

bool NameMatch::operator()(DIBraktRunString* entry) const noexcept {
    kit::UniqueBstr name;
    if (FAILED(entry->get_Name(name.put()))) return false;
    return Matches(name.get());
}

bool NameMatch::Matches(BSTR name) const noexcept {
    return VarBstrCmp(name ? name : empty_, wanted_, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

}  // namespace run_strings_detail

// Both classes are compiled once, here.
template class CBraktRunStringsImpl<
    CBraktRunStrings, &CLSID_BraktRunStrings,
    IOrvexPropStorageImpl<kit::ICollectionOnSTLImpl<DIBraktRunStrings2>, CBraktRunString>>;
template class CBraktRunStringsImpl<
    CBraktRunStringsCOB, &CLSID_BraktRunStringsCOB,
    IOrvexPropStorageImpl<kit::ICollectionOnSTLImpl<DIBraktRunStrings2>, CBraktRunStringCOB>>;

}  // namespace comobjs
