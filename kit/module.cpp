#include "kit/module.h"

#include "kit/dispatch.h"
#include "kit/hresult.h"

namespace kit {

CComModule& Module() noexcept {
    static CComModule module;
    return module;
}

HRESULT CComModule::Init(ObjectMapEntry* map, HINSTANCE instance, const TypeLibrary* typeLibrary) noexcept {
    map_ = map;
    instance_ = instance;
    if (typeLibrary) typeLibrary_ = typeLibrary;
    for (ObjectMapEntry* e = map_; e && e->pclsid; ++e) {
        if (e->pfnObjectMain) e->pfnObjectMain(true);
    }
    return S_OK;
}

void CComModule::Term() noexcept {
    for (ObjectMapEntry* e = map_; e && e->pclsid; ++e) {
        if (IUnknown* cf = e->pCF.exchange(nullptr, std::memory_order_acq_rel)) cf->Release();
        if (e->pfnObjectMain) e->pfnObjectMain(false);
    }
    Dispatch::ReleaseCaches();
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (ObjectMapEntry* e = map_; e && e->pclsid; ++e) {
        if (!IsEqualCLSID(clsid, *e->pclsid)) continue;
        IUnknown* cf = e->pCF.load(std::memory_order_acquire);
        if (!cf) {
            HRESULT hr = Guard([&] {
                std::lock_guard<std::mutex> guard(classObjectLock_);
                // Another thread may have stored the factory while this one waited for the lock;
                // without this second look it would be built again and the first one's reference
                // lost.
                cf = e->pCF.load(std::memory_order_relaxed);
                if (cf) return S_OK;
                HRESULT created = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                                       reinterpret_cast<void**>(&cf));
                if (SUCCEEDED(created)) e->pCF.store(cf, std::memory_order_release);
                return created;
            });
            if (FAILED(hr)) return hr;
        }
        return cf->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace kit
