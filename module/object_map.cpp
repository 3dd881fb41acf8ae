#include "module/object_map.h"

#include "module/class_registration.h"
#include "objects/collector.h"
#include "objects/com_obj_init.h"
#include "runstrings/run_string.h"
#include "runstrings/run_strings.h"

namespace comobjs {

kit::ObjectMapEntry* ObjectMap() noexcept {
    static kit::ObjectMapEntry map[] = {
        KIT_OBJECT_ENTRY(CLSID_OrvexCollector, COrvexCollector, &UpdateClassRegistry<&CLSID_OrvexCollector>),
        KIT_OBJECT_ENTRY(CLSID_OrvexComObjInit, COrvexComObjInit, &UpdateClassRegistry<&CLSID_OrvexComObjInit>),
        KIT_OBJECT_ENTRY(CLSID_BraktRunStrings, CBraktRunStrings, &UpdateClassRegistry<&CLSID_BraktRunStrings>),
        KIT_OBJECT_ENTRY(CLSID_BraktRunString, CBraktRunString, &UpdateClassRegistry<&CLSID_BraktRunString>),
        KIT_OBJECT_ENTRY(CLSID_BraktRunStringsCOB, CBraktRunStringsCOB, &UpdateClassRegistry<&CLSID_BraktRunStringsCOB>),
        // Creates a CBraktRunString, as row 4 does.
        KIT_OBJECT_ENTRY(CLSID_BraktRunStringCOB, CBraktRunString, &UpdateClassRegistry<&CLSID_BraktRunStringCOB>),
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return map;
}

}  // namespace comobjs
