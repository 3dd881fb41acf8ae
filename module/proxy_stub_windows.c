/* The factory of the widl-generated proxies and stubs (contract/, built from
   comobjs.idl), kept by rpcrt4's NDR engine: what a widl dlldata file would
   define, under the module's own names so that the module's
   DllGetClassObject and DllCanUnloadNow serve it beside the classes. C,
   because rpcproxy.h describes the stub buffers as C vtables. */
#include <rpcproxy.h>

#include "module/proxy_stub_entry.h"

extern const ExtendedProxyFileInfo comobjs_proxy_ProxyFileInfo;

static const ProxyFileInfo* const kProxyFiles[] = {(const ProxyFileInfo*)&comobjs_proxy_ProxyFileInfo, 0};

/* The NDR engine keeps the factory's reference count and proxy file list here. */
static CStdPSFactoryBuffer g_factory;

/* The stubs' vtables (CStdStubBuffer_METHODS, ..._DELEGATING_METHODS) name
   these: they release a stub and its hold on the factory. */
ULONG STDMETHODCALLTYPE CStdStubBuffer_Release(IRpcStubBuffer* self) {
    return NdrCStdStubBuffer_Release(self, (IPSFactoryBuffer*)&g_factory);
}

ULONG STDMETHODCALLTYPE CStdStubBuffer2_Release(IRpcStubBuffer* self) {
    return NdrCStdStubBuffer2_Release(self, (IPSFactoryBuffer*)&g_factory);
}

HRESULT ComobjsProxyStubGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv, const CLSID* factoryClsid) {
    return NdrDllGetClassObject(rclsid, riid, ppv, (const ProxyFileInfo**)kProxyFiles, factoryClsid, &g_factory);
}

HRESULT ComobjsProxyStubCanUnloadNow(void) { return NdrDllCanUnloadNow(&g_factory); }
