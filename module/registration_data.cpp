#include "module/registration_data.h"

#include "contract/comobjs_interfaces.h"

namespace comobjs {

const ClassRegistration kClassRegistrations[6] = {
#define COMOBJS_CLASS(name, progId, description, clsidText, programmable) \
    {&CLSID_##name, COMOBJS_W(progId), COMOBJS_W(description), COMOBJS_W(clsidText), programmable},
#define COMOBJS_TYPELIB(text, name)
#include "resources/class_registrations.inc"
#undef COMOBJS_CLASS
#undef COMOBJS_TYPELIB
};

#define COMOBJS_CLASS(name, progId, description, clsidText, programmable)
#define COMOBJS_TYPELIB(text, name) \
    const WCHAR kTypeLibText[] = COMOBJS_W(text); \
    const WCHAR kTypeLibName[] = COMOBJS_W(name);
#include "resources/class_registrations.inc"
#undef COMOBJS_CLASS
#undef COMOBJS_TYPELIB

const ClassRegistration* FindClassRegistration(REFCLSID clsid) noexcept {
    for (const ClassRegistration& r : kClassRegistrations) {
        if (IsEqualCLSID(*r.clsid, clsid)) return &r;
    }
    return nullptr;
}

}  // namespace comobjs
