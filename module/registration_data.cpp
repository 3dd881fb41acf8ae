#include "module/registration_data.h"

#include "contract/comobjs_interfaces.h"

namespace comobjs {

const ClassRegistration kClassRegistrations[6] = {
#define COMOBJS_CLASS(name, progId, description, clsidText, programmable) \
    {&CLSID_##name, COMOBJS_W(progId), COMOBJS_W(description), COMOBJS_W(clsidText), programmable},
#define COMOBJS_TYPELIB(text, name)
#define COMOBJS_INTERFACE(name, iidText, numMethods, dual)
#define COMOBJS_TYPELIB_FLAGS(flags)
#define COMOBJS_PROXYSTUB(clsidText, name)
#include "resources/class_registrations.inc"
#undef COMOBJS_CLASS
#undef COMOBJS_TYPELIB
#undef COMOBJS_INTERFACE
#undef COMOBJS_TYPELIB_FLAGS
#undef COMOBJS_PROXYSTUB
};

const InterfaceRegistration kInterfaceRegistrations[] = {
#define COMOBJS_CLASS(name, progId, description, clsidText, programmable)
#define COMOBJS_TYPELIB(text, name)
#define COMOBJS_INTERFACE(name, iidText, numMethods, dual) {COMOBJS_W(#name), COMOBJS_W(iidText), COMOBJS_W(#numMethods), dual},
#define COMOBJS_TYPELIB_FLAGS(flags)
#define COMOBJS_PROXYSTUB(clsidText, name)
#include "resources/class_registrations.inc"
#undef COMOBJS_CLASS
#undef COMOBJS_TYPELIB
#undef COMOBJS_INTERFACE
#undef COMOBJS_TYPELIB_FLAGS
#undef COMOBJS_PROXYSTUB
};
const size_t kInterfaceCount = sizeof(kInterfaceRegistrations) / sizeof(kInterfaceRegistrations[0]);

#define COMOBJS_CLASS(name, progId, description, clsidText, programmable)
#define COMOBJS_TYPELIB(text, name) \
    const WCHAR kTypeLibText[] = COMOBJS_W(text); \
    const WCHAR kTypeLibName[] = COMOBJS_W(name);
#define COMOBJS_INTERFACE(name, iidText, numMethods, dual)
#define COMOBJS_TYPELIB_FLAGS(flags) const WCHAR kTypeLibFlags[] = COMOBJS_W(flags);
#define COMOBJS_PROXYSTUB(clsidText, name) \
    const WCHAR kProxyStubClsidText[] = COMOBJS_W(clsidText); \
    const WCHAR kProxyStubName[] = COMOBJS_W(name);
#include "resources/class_registrations.inc"
#undef COMOBJS_CLASS
#undef COMOBJS_TYPELIB
#undef COMOBJS_INTERFACE
#undef COMOBJS_TYPELIB_FLAGS
#undef COMOBJS_PROXYSTUB

const ClassRegistration* FindClassRegistration(REFCLSID clsid) noexcept {
    for (const ClassRegistration& r : kClassRegistrations) {
        if (IsEqualCLSID(*r.clsid, clsid)) return &r;
    }
    return nullptr;
}

}  // namespace comobjs
