#include "kit/module.h"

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
        if (IUnknown* cf = e->pCF) {
            e->pCF = nullptr;
            cf->Release();
        }
        if (e->pfnObjectMain) e->pfnObjectMain(false);
    }
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) noexcept {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (ObjectMapEntry* e = map_; e && e->pclsid; ++e) {
        if (!IsEqualCLSID(clsid, *e->pclsid)) continue;
        if (!e->pCF) {
            try {
                std::lock_guard<std::mutex> guard(classObjectLock_);
                if (!e->pCF) {
                    IUnknown* cf = nullptr;
                    HRESULT hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                                      reinterpret_cast<void**>(&cf));
                    if (FAILED(hr)) return hr;
                    e->pCF = cf;
                }
            } catch (...) {
                return E_OUTOFMEMORY;
            }
        }
        return e->pCF->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace kit
