// The server module: lock count, object map and the class-object walk.
// One instance per binary (Module()); the DLL's entry points drive it.
#pragma once

#include <mutex>

#include "platform/windows_api.h"

namespace kit {

// Creates an object: `outer` is the outer unknown (or, for a class factory,
// the instance creator it is bound to).
using CreatorFunc = HRESULT (*)(void* outer, REFIID riid, void** ppv);

struct ObjectMapEntry {
    const CLSID* pclsid;
    HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
    CreatorFunc pfnGetClassObject;
    CreatorFunc pfnCreateInstance;
    IUnknown* pCF;  // cached class factory, created on first request
    const char* (*pfnGetObjectDescription)();
    const void* (*pfnGetCategoryMap)();
    void (*pfnObjectMain)(bool starting);
};

class CComModule {
public:
    HRESULT Init(ObjectMapEntry* map, HINSTANCE instance, const GUID* libid) noexcept;
    // Releases the cached class factories in map order.
    void Term() noexcept;

    LONG Lock() noexcept { return InterlockedIncrement(&lockCount_); }
    LONG Unlock() noexcept { return InterlockedDecrement(&lockCount_); }
    LONG GetLockCount() const noexcept { return lockCount_; }

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) noexcept;

    ObjectMapEntry* GetObjectMap() const noexcept { return map_; }
    HINSTANCE GetModuleInstance() const noexcept { return instance_; }
    HINSTANCE GetResourceInstance() const noexcept { return instance_; }
    const GUID& GetTypeLibId() const noexcept { return libid_; }

private:
    LONG lockCount_ = 0;
    ObjectMapEntry* map_ = nullptr;
    HINSTANCE instance_ = nullptr;
    GUID libid_{};
    std::mutex classObjectLock_;
};

CComModule& Module() noexcept;
inline void ModuleLock() noexcept { Module().Lock(); }
inline void ModuleUnlock() noexcept { Module().Unlock(); }

}  // namespace kit
