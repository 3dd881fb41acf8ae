/* The C side of the merged proxy/stub (proxy_stub_windows.c). */
#pragma once

#include <objbase.h>

#ifdef __cplusplus
extern "C" {
#endif

/* NdrDllGetClassObject over the module's proxy file, for the factory class given. */
HRESULT ComobjsProxyStubGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv, const CLSID* factoryClsid);
HRESULT ComobjsProxyStubCanUnloadNow(void);

#ifdef __cplusplus
}
#endif
