// Late binding for dual interfaces. On Windows it runs through the module's
// type library (registered for the caller's locale, else the copy embedded
// in the module file); elsewhere through the contract table of the module's
// interfaces, so late-bound clients see the same members on both targets.
#pragma once

#include "contract/comobjs_interfaces.h"
#include "platform/windows_api.h"

namespace kit {

struct Dispatch {
    static HRESULT GetTypeInfo(REFIID iid, const GUID& libid, UINT index, LCID lcid, ITypeInfo** ppTInfo) noexcept;
    static HRESULT GetIDsOfNames(REFIID iid, const GUID& libid, LPOLESTR* names, UINT count, LCID lcid,
                                 DISPID* ids) noexcept;
    static HRESULT Invoke(REFIID iid, const GUID& libid, IDispatch* self, DISPID id, LCID lcid, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) noexcept;
};

// Implements the four IDispatch members of the dual interface `*piid`, which
// `Base` derives from.
template <class T, class Base, const IID* piid, const GUID* plibid = &LIBID_COMOBJSLib>
class IDispatchImpl : public Base {
public:
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** ppTInfo) override {
        return Dispatch::GetTypeInfo(*piid, *plibid, index, lcid, ppTInfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return Dispatch::GetIDsOfNames(*piid, *plibid, names, count, lcid, ids);
    }
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return Dispatch::Invoke(*piid, *plibid, static_cast<IDispatch*>(static_cast<Base*>(this)), id, lcid, flags,
                                params, result, excep, argErr);
    }
};

}  // namespace kit
