// The server module: lock count, object map and the class-object walk.
// One instance per binary (Module()); the DLL's entry points drive it.
#pragma once

#include <atomic>
#include <mutex>

#include "kit/type_description.h"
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
    // Cached class factory, created on first request. Published with release
    // and read with acquire, so that a thread that sees the pointer also sees
    // the factory that another thread built behind it.
    std::atomic<IUnknown*> pCF;
    const char* (*pfnGetObjectDescription)();
    const void* (*pfnGetCategoryMap)();
    void (*pfnObjectMain)(bool starting);
};

class CComModule {
public:
    // `typeLibrary` describes the module's type library for dispatch; it
    // must outlive the module (static data).
    HRESULT Init(ObjectMapEntry* map, HINSTANCE instance, const TypeLibrary* typeLibrary) noexcept;
    // Releases the cached class factories in map order.
    void Term() noexcept;

    LONG Lock() noexcept { return ++lockCount_; }
    LONG Unlock() noexcept { return --lockCount_; }
    LONG GetLockCount() const noexcept { return lockCount_.load(); }

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) noexcept;

    HINSTANCE GetModuleInstance() const noexcept { return instance_; }
    HINSTANCE GetResourceInstance() const noexcept { return instance_; }
    // nullptr until Init names one.
    const TypeLibrary* GetTypeLibrary() const noexcept { return typeLibrary_; }

private:
    std::atomic<LONG> lockCount_{0};
    ObjectMapEntry* map_ = nullptr;
    HINSTANCE instance_ = nullptr;
    const TypeLibrary* typeLibrary_ = nullptr;
    std::mutex classObjectLock_;
};

CComModule& Module() noexcept;
inline void ModuleLock() noexcept { Module().Lock(); }
inline void ModuleUnlock() noexcept { Module().Unlock(); }

}  // namespace kit
