#include "runstrings/run_strings.h"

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

NameMatch::NameMatch(BSTR name) noexcept {
    bool ok = true;
    // A null name is the empty text; a copy is never null.
    wanted_ = kit::UniqueBstr::attach(name ? kit::CopyBstrToNul(name, &ok) : SysAllocStringLen(nullptr, 0));
    empty_ = kit::UniqueBstr::attach(SysAllocStringLen(nullptr, 0));
}

bool NameMatch::operator()(DIBraktRunString* entry) const noexcept {
    kit::UniqueBstr name;
    if (FAILED(entry->get_Name(name.put()))) return false;
    return Matches(name.get());
}

bool NameMatch::Matches(BSTR name) const noexcept {
    return VarBstrCmp(name ? name : empty_.get(), wanted_.get(), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

}  // namespace run_strings_detail

// Both classes are compiled once, here.
template class CBraktRunStringsImpl<
    CBraktRunStrings, &CLSID_BraktRunStrings,
    IOrvexPropStorageImpl<kit::ICollectionOnSTLImpl<DIBraktRunStrings2>, CBraktRunString, kit::VariantList>>;
template class CBraktRunStringsImpl<
    CBraktRunStringsCOB, &CLSID_BraktRunStringsCOB,
    IOrvexPropStorageImpl<kit::ICollectionOnSTLImpl<DIBraktRunStrings2>, CBraktRunStringCOB, kit::VariantList>>;

}  // namespace comobjs
