// Automation collections over an ordered list of VARIANTs: Count, 1-based
// Item returning a copy, and _NewEnum returning an IEnumVARIANT over the live
// list. Shared by the collector and the run-string collections.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/com_ptr.h"
#include "kit/object_wrappers.h"
#include "kit/variant.h"

namespace kit {

using VariantList = std::vector<UniqueVariant>;

// The element copy policy: `dest` is treated as empty (never cleared first).
inline HRESULT CopyVariantItem(VARIANT* dest, const VARIANT* src) noexcept {
    VariantInit(dest);
    return VariantCopy(dest, const_cast<VARIANT*>(src));
}

// Appends a VT_DISPATCH element holding its own reference on `p`.
// E_OUTOFMEMORY leaves the list as it was.
HRESULT AppendDispatch(VariantList& list, IDispatch* p) noexcept;

// IEnumVARIANT over a collection's list. The enumerator holds a reference on
// the collection (which owns the list) and, as a CComObject, a module lock.
//
// It keeps a position, not an iterator, and looks the list up again on every
// call: when the list grows while the enumerator lives, the new elements are
// enumerated in their turn; when it is emptied and refilled, the enumeration
// goes on from the same position in the new content, or ends when the
// position is past it. It never reads storage the list has given up.
class CComEnumOnSTL : public IEnumVARIANT, public CComObjectRootEx<CComSingleThreadModel> {
    KIT_BEGIN_INTERFACE_TABLE(CComEnumOnSTL)
    KIT_INTERFACE(IEnumVARIANT)
    KIT_END_INTERFACE_TABLE()

public:
    CComEnumOnSTL() = default;
    CComEnumOnSTL(const CComEnumOnSTL&) = delete;
    CComEnumOnSTL& operator=(const CComEnumOnSTL&) = delete;

    // A new enumerator over `list`, owned by `owner`, at `position`, answered
    // for `iid`.
    static HRESULT Create(IUnknown* owner, const VariantList& list, size_t position, REFIID iid,
                          void** ppv) noexcept;

    STDMETHOD(Next)(ULONG celt, VARIANT* rgelt, ULONG* pceltFetched) override;
    STDMETHOD(Skip)(ULONG celt) override;
    STDMETHOD(Reset)() override;
    STDMETHOD(Clone)(IEnumVARIANT** ppEnum) override;

private:
    ComPtr<IUnknown> owner_;
    const VariantList* list_ = nullptr;
    size_t position_ = 0;
};

// Count, Item and _NewEnum of the dual collection interface `Base`, over
// `m_coll`. Positions are 1-based.
template <class Base>
class ICollectionOnSTLImpl : public Base {
public:
    STDMETHOD(get_Count)(LONG* pVal) override {
        if (!pVal) return E_POINTER;
        *pVal = static_cast<LONG>(m_coll.size());
        return S_OK;
    }

    STDMETHOD(get_Item)(LONG lIndex, VARIANT* pVal) override {
        if (!pVal) return E_POINTER;
        if (lIndex < 1) return E_INVALIDARG;
        if (static_cast<size_t>(lIndex) > m_coll.size()) return E_FAIL;
        return CopyVariantItem(pVal, m_coll[static_cast<size_t>(lIndex) - 1].get());
    }

    STDMETHOD(get__NewEnum)(IUnknown** pVal) override {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        IUnknown* owner = static_cast<IUnknown*>(static_cast<Base*>(this));
        return CComEnumOnSTL::Create(owner, m_coll, 0, IID_IUnknown, reinterpret_cast<void**>(pVal));
    }

    VariantList m_coll;
};

}  // namespace kit
