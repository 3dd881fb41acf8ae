#include "module/object_map.h"

#include "module/class_registration.h"
#include "objects/com_obj_init.h"

namespace comobjs {

kit::ObjectMapEntry* ObjectMap() noexcept {
    static kit::ObjectMapEntry map[] = {
        KIT_OBJECT_ENTRY(CLSID_OrvexComObjInit, COrvexComObjInit, &UpdateClassRegistry<&CLSID_OrvexComObjInit>),
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return map;
}

}  // namespace comobjs
