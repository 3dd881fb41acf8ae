#include "module/object_map.h"

#include "module/class_registration.h"
#include "objects/collector.h"
#include "objects/com_obj_init.h"
#include "runstrings/run_string.h"
#include "runstrings/run_strings.h"

namespace comobjs {
namespace {

// What the factory of class X creates: CX, except that the second entry
// class creates a plain entry, as the first does.
template <class Named>
struct Creates {
    using type = Named;
};
template <>
struct Creates<CBraktRunStringCOB> {
    using type = CBraktRunString;
};

}  // namespace

kit::ObjectMapEntry* ObjectMap() noexcept {
    // The rows of the registration table, in its order.
    static kit::ObjectMapEntry map[] = {
#define COMOBJS_CLASS(name, progId, description, clsidText, programmable) \
    KIT_OBJECT_ENTRY(CLSID_##name, Creates<C##name>::type, &UpdateClassRegistry<&CLSID_##name>),
#include "resources/class_registrations.inc"
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return map;
}

}  // namespace comobjs
