#include "module/entry_points.h"

#include "contract/comobjs_interfaces.h"
#include "contract/contract_table.h"
#include "kit/hresult.h"
#include "kit/module.h"
#include "module/object_map.h"
#include "module/proxy_stub.h"
#include "module/registrar.h"
#include "platform/profile_api.h"

using comobjs::ObjectMap;

void ModuleAttach(HINSTANCE instance) noexcept {
    kit::Module().Init(ObjectMap(), instance, &comobjs::contract::TypeLibrary());
    DisableThreadLibraryCalls(instance);
}

void ModuleDetach(bool processEnding) noexcept {
    kit::Module().Term();
    if (!processEnding) ProfileModuleUnloading();
}

// The classes' factories, and the proxy/stub factory of the interfaces.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    const HRESULT hr = kit::Module().GetClassObject(rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    return comobjs::ProxyStubClassObject(rclsid, riid, ppv);
}

// Objects, class factories and locks, and every proxy and stub.
STDAPI DllCanUnloadNow() {
    if (kit::Module().GetLockCount() != 0) return S_FALSE;
    return comobjs::ProxyStubCanUnloadNow() == S_OK ? S_OK : S_FALSE;
}

namespace {

HRESULT RegisterAll(bool perUser) noexcept {
    comobjs::SetRegistrationScope(perUser);
    for (kit::ObjectMapEntry* e = ObjectMap(); e->pclsid; ++e) {
        HRESULT hr = e->pfnUpdateRegistry(TRUE);
        if (FAILED(hr)) return hr;
    }
    return kit::Guard([&]() -> HRESULT {
        const comobjs::RegistryRoot root = perUser ? comobjs::UserClassesRoot() : comobjs::MachineClassesRoot();
        const comobjs::WString modulePath = comobjs::ModulePath(kit::Module().GetModuleInstance());
        RETURN_IF_FAILED(comobjs::RegisterModuleTypeLib(root, modulePath, perUser));
        return comobjs::ModuleHasProxyStubs() ? comobjs::RegisterProxyStubs(root, modulePath) : S_OK;
    });
}

HRESULT UnregisterAll(bool perUser) noexcept {
    comobjs::SetRegistrationScope(perUser);
    for (kit::ObjectMapEntry* e = ObjectMap(); e->pclsid; ++e) {
        HRESULT hr = e->pfnUpdateRegistry(FALSE);
        if (FAILED(hr)) return hr;
    }
    return kit::Guard([&]() -> HRESULT {
        const comobjs::RegistryRoot root = perUser ? comobjs::UserClassesRoot() : comobjs::MachineClassesRoot();
        RETURN_IF_FAILED(comobjs::UnregisterProxyStubs(root));
        return comobjs::UnregisterModuleTypeLib(root, comobjs::ModulePath(kit::Module().GetModuleInstance()),
                                                perUser);
    });
}

bool IsUserScope(LPCWSTR cmdLine) {
    static const WCHAR user[] = COMOBJS_W("user");
    if (!cmdLine) return false;
    for (int i = 0;; ++i) {
        WCHAR c = cmdLine[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c + 32);
        if (c != user[i]) return false;
        if (c == 0) return true;
    }
}

}  // namespace

STDAPI DllRegisterServer() { return RegisterAll(false); }

STDAPI DllUnregisterServer() { return UnregisterAll(false); }

// regsvr32 /n /i:user registers for the current user only (no administrator
// rights needed); /u /n /i:user removes that registration.
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
    if (!IsUserScope(pszCmdLine)) return E_INVALIDARG;
    return bInstall ? RegisterAll(true) : UnregisterAll(true);
}

LRESULT CALLBACK COMWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    auto* handler = reinterpret_cast<IWindowMessageHandler*>(GetWindowLongPtrA(hwnd, 0));
    if (handler) {
        // The window holds the handler; no reference is taken for the call.
        handler->HandleWindowMessage(hwnd, message, wParam, lParam, &result);
        return result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
