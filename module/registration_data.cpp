#include "module/registration_data.h"

#include "contract/comobjs_interfaces.h"

namespace comobjs {

const ClassRegistration kClassRegistrations[6] = {
    {&CLSID_OrvexCollector, COMOBJS_W("Orvex.Collector"), COMOBJS_W("OrvexCollector Class"),
     COMOBJS_W("{697F4201-0494-11d6-A2B0-0060B0FBD872}"), false},
    {&CLSID_OrvexComObjInit, COMOBJS_W("Orvex.ComObjInit"), COMOBJS_W("OrvexComObjInit Class"),
     COMOBJS_W("{697F4202-0494-11d6-A2B0-0060B0FBD872}"), true},
    {&CLSID_BraktRunStrings, COMOBJS_W("Brakt.RunStrings"), COMOBJS_W("BraktRunStrings Class"),
     COMOBJS_W("{A577C78B-2724-4C2B-BDE3-EBF239F06B84}"), true},
    {&CLSID_BraktRunString, COMOBJS_W("Brakt.RunString"), COMOBJS_W("BraktRunString Class"),
     COMOBJS_W("{B97E9079-53EB-4895-9441-8DD4181772B9}"), true},
    {&CLSID_BraktRunStringsCOB, COMOBJS_W("Brakt.RunStringsCOB"), COMOBJS_W("BraktRunStringsCOB Class"),
     COMOBJS_W("{6C464B87-4DD9-4f8f-8CF1-C04D610494C5}"), true},
    {&CLSID_BraktRunStringCOB, COMOBJS_W("Brakt.RunStringCOB"), COMOBJS_W("BraktRunStringCOB Class"),
     COMOBJS_W("{D35E4537-3D54-4731-876A-7BEC087B73FA}"), true},
};

const WCHAR kTypeLibText[] = COMOBJS_W("{697F4101-0494-11d6-A2B0-0060B0FBD872}");

const ClassRegistration* FindClassRegistration(REFCLSID clsid) noexcept {
    for (const ClassRegistration& r : kClassRegistrations) {
        if (IsEqualCLSID(*r.clsid, clsid)) return &r;
    }
    return nullptr;
}

}  // namespace comobjs
