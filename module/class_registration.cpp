#include "module/class_registration.h"

#include "contract/comobjs_interfaces.h"
#include "kit/hresult.h"
#include "kit/module.h"

namespace comobjs {
namespace {

bool g_perUser = false;

RegistryRoot CurrentRoot() { return g_perUser ? UserClassesRoot() : MachineClassesRoot(); }

// The collector's (empty) component-category map: unregistration removes
// its category keys when nothing is left in them.
void RemoveEmptyCategoryKeys(const RegistryRoot& root, const ClassRegistration& cls) {
    for (const WCHAR* sub : {COMOBJS_W("\\Implemented Categories"), COMOBJS_W("\\Required Categories")}) {
        DeleteIfLeaf(root, WString(COMOBJS_W("CLSID\\")) + cls.clsidText + sub);
    }
}

}  // namespace

void SetRegistrationScope(bool perUser) noexcept { g_perUser = perUser; }
bool RegistrationIsPerUser() noexcept { return g_perUser; }

HRESULT UpdateClassRegistryFor(REFCLSID clsid, BOOL registering) noexcept {
    const ClassRegistration* cls = FindClassRegistration(clsid);
    if (!cls) return SELFREG_E_CLASS;
    return kit::Guard([&]() -> HRESULT {
        const RegistryRoot root = CurrentRoot();
        if (registering) return RegisterClass(root, *cls, ModulePath(kit::Module().GetModuleInstance()));
        if (IsEqualCLSID(clsid, CLSID_OrvexCollector)) RemoveEmptyCategoryKeys(root, *cls);
        return UnregisterClass(root, *cls);
    });
}

}  // namespace comobjs
