// The merged proxy/stub's factory class, from the registration table.
#include "module/proxy_stub.h"
#include "module/proxy_stub_entry.h"
#include "module/registration_data.h"

namespace comobjs {
namespace {

const CLSID& ProxyStubClsid() {
    static const CLSID clsid = [] {
        CLSID id = {};
        CLSIDFromString(const_cast<LPOLESTR>(kProxyStubClsidText), &id);
        return id;
    }();
    return clsid;
}

}  // namespace

bool ModuleHasProxyStubs() noexcept { return true; }

HRESULT ProxyStubClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, ProxyStubClsid())) return CLASS_E_CLASSNOTAVAILABLE;
    return ComobjsProxyStubGetClassObject(rclsid, riid, ppv, &ProxyStubClsid());
}

HRESULT ProxyStubCanUnloadNow() noexcept { return ComobjsProxyStubCanUnloadNow(); }

}  // namespace comobjs
