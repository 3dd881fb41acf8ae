// The stand-in run time has no apartments to marshal between.
#include "module/proxy_stub.h"

namespace comobjs {

bool ModuleHasProxyStubs() noexcept { return false; }

HRESULT ProxyStubClassObject(REFCLSID, REFIID, void** ppv) noexcept {
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ProxyStubCanUnloadNow() noexcept { return S_OK; }

}  // namespace comobjs
