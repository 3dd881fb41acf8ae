// The context-ID object: one text, ContextID, set and read by clients.
#pragma once

#include "contract/comobjs_interfaces.h"
#include "kit/class_factory.h"
#include "kit/dispatch.h"

namespace comobjs {

class COrvexComObjInit
    : public kit::IDispatchImpl<COrvexComObjInit, DIOrvexComObjInit>,
      public kit::CComObjectRootEx<kit::CComSingleThreadModel>,
      public kit::CComCoClass<COrvexComObjInit, &CLSID_OrvexComObjInit> {
    KIT_BEGIN_INTERFACE_TABLE(COrvexComObjInit)
    KIT_INTERFACE(DIOrvexComObjInit)  // and IDispatch
    KIT_END_INTERFACE_TABLE()

public:
    COrvexComObjInit() = default;
    ~COrvexComObjInit();
    // Copying is ruled out because two objects holding the same contextId_ would both free it.
    COrvexComObjInit(const COrvexComObjInit&) = delete;
    COrvexComObjInit& operator=(const COrvexComObjInit&) = delete;

    STDMETHOD(get_ContextID)(BSTR* pVal) override;
    STDMETHOD(put_ContextID)(BSTR newVal) override;

private:
    // Owned by this object and null until a text is put; SysFreeString accepts null, so neither
    // the destructor nor the first put needs a test.
    BSTR contextId_ = nullptr;
};

}  // namespace comobjs
