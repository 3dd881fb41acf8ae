/*
 * Manages one BSTR owned by the object: the setter replaces it with a copy, the getter hands out a
 * separate copy for the caller to free, and the destructor frees the last one.
 */
#include "objects/com_obj_init.h"

#include "kit/bstr.h"
#include "support/error_reporting.h"

namespace comobjs {

COrvexComObjInit::~COrvexComObjInit() { SysFreeString(contextId_); }

STDMETHODIMP COrvexComObjInit::get_ContextID(BSTR* pVal) {
    if (!pVal) {
        ReportComError("", E_POINTER, CLSID_OrvexComObjInit, IID_DIOrvexComObjInit, ".\\ComObjInit", 36,
                       "Fri Jan 25 18:33:55 2002");
        return E_POINTER;
    }
    bool ok = true;
    *pVal = kit::CopyBstrExact(contextId_, &ok);
    return ok ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP COrvexComObjInit::put_ContextID(BSTR newVal) {
    // Being handed the stored pointer itself must end here, or the next line would free the text
    // about to be copied.
    if (newVal == contextId_) return S_OK;
    SysFreeString(contextId_);
    bool ok = true;
    contextId_ = kit::CopyBstrToNul(newVal, &ok);
    return ok ? S_OK : E_OUTOFMEMORY;
}

}  // namespace comobjs
