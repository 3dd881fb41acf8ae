#include "support/base_object.h"

#include "kit/bstr.h"
#include "kit/module.h"

namespace comobjs {

COrvexBaseObject::~COrvexBaseObject() {
    SysFreeString(name_);
    name_ = nullptr;
}

STDMETHODIMP COrvexBaseObject::GetName(BSTR* out) {
    if (!out) return E_POINTER;
    bool ok = true;
    *out = kit::CopyBstrExact(name_, &ok);
    return ok ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP COrvexBaseObject::GetTypeNameIDS(UINT* out) {
    if (!out) return E_POINTER;
    *out = idsTypeName;
    return S_OK;
}

STDMETHODIMP COrvexBaseObject::PutName(BSTR in) {
    // Freeing first would leave `in` dangling here.
    if (in == name_) return S_OK;
    SysFreeString(name_);
    bool ok = true;
    name_ = kit::CopyBstrToNul(in, &ok);
    return ok ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP COrvexBaseObject::PutTypeNameIDS(UINT in) {
    idsTypeName = in;
    return S_OK;
}

void COrvexBaseObject::LoadInitialName() noexcept {
    BSTR text = nullptr;
    // Loaded before the old name is released, so a failed load keeps that name.
    if (LoadModuleString(idsTypeName, &text) != S_OK) return;
    SysFreeString(name_);
    name_ = text;
}

}  // namespace comobjs
