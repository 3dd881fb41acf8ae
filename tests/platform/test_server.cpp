// The test server: DllGetClassObject, DllCanUnloadNow and a string table, as
// a module of the project exports them on this platform.
#include <dlfcn.h>

#include <atomic>
#include <new>

#include "platform/windows_api.h"
#include "tests/platform/test_server.h"

using platform_test::IServerObject;

namespace {

// Implements a small COM server whose lifetime rests on one atomic counter. DllGetClassObject
// hands out the static factory, whose CreateInstance makes a ServerObject and asks it for the
// wanted interface. Living objects, references to the factory and LockServer calls all add to the
// counter, and DllCanUnloadNow answers S_OK when it is back at zero.
std::atomic<LONG> g_locks{0};

class ServerObject final : public IServerObject {
public:
    ServerObject() { ++g_locks; }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == platform_test::kServerObjectIid) {
            *ppv = static_cast<IServerObject*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // Keep the new count in a local, since refs_ no longer exists after the delete.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP_(LONG) Magic() override { return platform_test::kServerMagic; }

private:
    // Private, so that outside code cannot delete the object and has to go through Release.
    ~ServerObject() { --g_locks; }
    // Starts at zero: a new object has no owner until CreateInstance calls AddRef.
    std::atomic<ULONG> refs_{0};
};

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // A client-held factory keeps the module loaded.
    STDMETHODIMP_(ULONG) AddRef() override {
        ++g_locks;
        // The factory is static and is not deleted by Release, so the returned counts are fixed
        // values; the real count is in g_locks.
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override {
        --g_locks;
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) ServerObject();
        if (!object) return E_OUTOFMEMORY;
        // Hold a reference across QueryInterface. On success the count goes 1, 2 and back to 1 for
        // the caller; if the interface is refused, it stays 1 and Release deletes the object.
        object->AddRef();
        HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) ++g_locks;
        else --g_locks;
        return S_OK;
    }
};

Factory g_factory;

// Runs parallel to kTexts: an id and its text share an index. The 3 in PlatformStringTable is the
// length of both arrays and must change with them.
const UINT kIds[] = {platform_test::kStringHello, platform_test::kStringAccented, platform_test::kStringEmpty};
const char16_t* const kTexts[] = {u"Hello, table", u"Gr\u00F6\u00DFe \u20AC", u""};

}  // namespace

EXTERN_C COMOBJS_EXPORT const struct PlatformStringTable PlatformStringTable = {3, kIds, kTexts};

STDAPI COMOBJS_EXPORT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != platform_test::kServerClass) return CLASS_E_CLASSNOTAVAILABLE;
    // A successful query adds a reference, so the module counts as in use until the client
    // releases the factory.
    return g_factory.QueryInterface(riid, ppv);
}

STDAPI COMOBJS_EXPORT DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

EXTERN_C COMOBJS_EXPORT HMODULE TestServerInstance() {
    Dl_info info;
    // Looks up the module that contains this function's own address; its load base serves as the
    // handle.
    if (!dladdr(reinterpret_cast<void*>(&TestServerInstance), &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

EXTERN_C COMOBJS_EXPORT LONG TestServerLockCount() { return g_locks; }
