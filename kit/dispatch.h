// Late binding for dual interfaces, over the type library the module handed
// to Module().Init. On Windows it runs through that library (registered for
// the caller's locale, else the copy embedded in the module file); elsewhere
// through its description and member bindings, so late-bound clients see the
// same members on both targets.
#pragma once

#include "kit/interface_traits.h"
#include "platform/windows_api.h"

namespace kit {

struct Dispatch {
    static HRESULT GetTypeInfo(REFIID iid, UINT index, LCID lcid, ITypeInfo** ppTInfo) noexcept;
    static HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                 DISPID* ids) noexcept;
    static HRESULT Invoke(REFIID iid, IDispatch* self, DISPID id, LCID lcid, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) noexcept;
    // Lets go of what the calls above keep (type infos and their names'
    // DISPIDs); the module's end calls it. Later calls load them again.
    static void ReleaseCaches() noexcept;
};

// Implements the four IDispatch members of the dual interface `Dual`, which
// `Base` is or derives from.
template <class T, class Base, class Dual = Base>
class IDispatchImpl : public Base {
public:
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** ppTInfo) override {
        return Dispatch::GetTypeInfo(IidOf<Dual>(), index, lcid, ppTInfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return Dispatch::GetIDsOfNames(IidOf<Dual>(), names, count, lcid, ids);
    }
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return Dispatch::Invoke(IidOf<Dual>(), static_cast<IDispatch*>(static_cast<Base*>(this)), id, lcid, flags,
                                params, result, excep, argErr);
    }
};

}  // namespace kit
