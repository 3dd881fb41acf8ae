// The module's merged proxy/stub: the factory of the proxies and stubs of
// every contract interface, served by DllGetClassObject beside the classes.
#pragma once

#include "platform/windows_api.h"

namespace comobjs {

// False where the build carries no proxy/stub code (the stand-in run time
// marshals nothing): then registration writes no Interface keys.
bool ModuleHasProxyStubs() noexcept;
// The factory when rclsid is the proxy/stub class; CLASS_E_CLASSNOTAVAILABLE otherwise.
HRESULT ProxyStubClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept;
// S_OK while no proxy, stub or reference to the factory is alive.
HRESULT ProxyStubCanUnloadNow() noexcept;

}  // namespace comobjs
