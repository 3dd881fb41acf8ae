#include "module/class_registration.h"

#include "contract/comobjs_interfaces.h"
#include "kit/module.h"

namespace comobjs {
namespace {

bool g_perUser = false;

RegistryRoot CurrentRoot() { return g_perUser ? UserClassesRoot() : MachineClassesRoot(); }

// The collector's (empty) component-category map: unregistration removes
// its category keys when nothing is left in them.
void RemoveEmptyCategoryKeys(const RegistryRoot& root, const ClassRegistration& cls) {
    for (const WCHAR* sub : {COMOBJS_W("\\Implemented Categories"), COMOBJS_W("\\Required Categories")}) {
        WString path = root.prefix + COMOBJS_W("CLSID\\") + cls.clsidText + sub;
        HKEY key = nullptr;
        if (RegOpenKeyExW(root.key, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        WCHAR name[256];
        DWORD len = 256;
        const bool empty = RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
        RegCloseKey(key);
        if (empty) RegDeleteKeyW(root.key, path.c_str());
    }
}

}  // namespace

void SetRegistrationScope(bool perUser) noexcept { g_perUser = perUser; }
bool RegistrationIsPerUser() noexcept { return g_perUser; }

HRESULT UpdateClassRegistryFor(REFCLSID clsid, BOOL registering) noexcept {
    const ClassRegistration* cls = FindClassRegistration(clsid);
    if (!cls) return SELFREG_E_CLASS;
    try {
        const RegistryRoot root = CurrentRoot();
        if (registering) return RegisterClass(root, *cls, ModulePath(kit::Module().GetModuleInstance()));
        if (IsEqualCLSID(clsid, CLSID_OrvexCollector)) RemoveEmptyCategoryKeys(root, *cls);
        return UnregisterClass(root, *cls);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace comobjs
