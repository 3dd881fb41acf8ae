/*
 * Fills lists with dispatch elements and walks such a list for COM clients. An enumerator keeps a
 * position of its own but shares its owner's list, so each call measures the position against the
 * size the list has then. Clone goes through Create as well, which sets owner, list and position
 * before the object can be queried.
 */
#include "kit/collection.h"

#include "kit/hresult.h"

namespace kit {

HRESULT AppendDispatch(VariantList& list, IDispatch* p) noexcept {
    // Growing the list comes before AddRef, so a failure here leaves no reference to give back.
    HRESULT hr = Guard([&] {
        list.emplace_back();
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    VARIANT* v = list.back().get();
    v->vt = VT_DISPATCH;
    v->pdispVal = p;
    if (p) p->AddRef();
    return S_OK;
}

HRESULT CComEnumOnSTL::Create(IUnknown* owner, const VariantList& list, size_t position, REFIID iid,
                              void** ppv) noexcept {
    CComObject<CComEnumOnSTL>* e = nullptr;
    HRESULT hr = CComObject<CComEnumOnSTL>::CreateInstance(&e);
    if (FAILED(hr)) return hr;
    e->owner_ = ComPtr<IUnknown>(owner);
    e->list_ = &list;
    e->position_ = position;
    // This temporary reference spans the query: a refused IID ends with Release destroying the
    // object.
    e->AddRef();
    hr = e->QueryInterface(iid, ppv);
    e->Release();
    return hr;
}

STDMETHODIMP CComEnumOnSTL::Next(ULONG celt, VARIANT* rgelt, ULONG* pceltFetched) {
    if (!rgelt || (celt != 1 && !pceltFetched)) return E_POINTER;
    if (pceltFetched) *pceltFetched = 0;
    ULONG copied = 0;
    // With five elements and position 3, a request for four copies two, moves to 5 and returns
    // S_FALSE.
    while (copied < celt && position_ + copied < list_->size()) {
        HRESULT hr = CopyVariantItem(&rgelt[copied], (*list_)[position_ + copied].get());
        if (FAILED(hr)) {
            // Nothing of this call is handed out, and the position stays.
            for (ULONG i = 0; i < copied; ++i) VariantClear(&rgelt[i]);
            return hr;
        }
        ++copied;
    }
    position_ += copied;
    if (pceltFetched) *pceltFetched = copied;
    return copied < celt ? S_FALSE : S_OK;
}

STDMETHODIMP CComEnumOnSTL::Skip(ULONG celt) {
    const size_t size = list_->size();
    // The list may have shrunk below the position, and the unsigned subtraction would then wrap.
    const size_t left = position_ < size ? size - position_ : 0;
    if (celt > left) {
        position_ = position_ < size ? size : position_;
        return S_FALSE;
    }
    position_ += celt;
    return S_OK;
}

STDMETHODIMP CComEnumOnSTL::Reset() {
    position_ = 0;
    return S_OK;
}

STDMETHODIMP CComEnumOnSTL::Clone(IEnumVARIANT** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    return Create(owner_.get(), *list_, position_, IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum));
}

}  // namespace kit
