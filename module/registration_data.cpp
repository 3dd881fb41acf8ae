#include "module/registration_data.h"

#include "contract/comobjs_interfaces.h"

namespace comobjs {

const ClassRegistration kClassRegistrations[6] = {
#define COMOBJS_CLASS(name, progId, description, clsidText, programmable) \
    {&CLSID_##name, COMOBJS_W(progId), COMOBJS_W(description), COMOBJS_W(clsidText), programmable},
#include "resources/class_registrations.inc"
};

const InterfaceRegistration kInterfaceRegistrations[] = {
#define COMOBJS_INTERFACE(name, iidText, numMethods, dual) {COMOBJS_W(#name), COMOBJS_W(iidText), COMOBJS_W(#numMethods), dual},
#include "resources/class_registrations.inc"
};
const size_t kInterfaceCount = sizeof(kInterfaceRegistrations) / sizeof(kInterfaceRegistrations[0]);

#define COMOBJS_TYPELIB(text, name) \
    const WCHAR kTypeLibText[] = COMOBJS_W(text); \
    const WCHAR kTypeLibName[] = COMOBJS_W(name);
#define COMOBJS_TYPELIB_FLAGS(flags) const WCHAR kTypeLibFlags[] = COMOBJS_W(flags);
#define COMOBJS_PROXYSTUB(clsidText, name) \
    const WCHAR kProxyStubClsidText[] = COMOBJS_W(clsidText); \
    const WCHAR kProxyStubName[] = COMOBJS_W(name);
#include "resources/class_registrations.inc"

const ClassRegistration* FindClassRegistration(REFCLSID clsid) noexcept {
    for (const ClassRegistration& r : kClassRegistrations) {
        if (IsEqualCLSID(*r.clsid, clsid)) return &r;
    }
    return nullptr;
}

}  // namespace comobjs
