// A small in-process server for script examples: script hosts reach objects
// only through IDispatch, and IniLoad is on IOrvexPropStorage, which is not
// a dispatch interface. In the suite the host application loads a catalogue
// and hands the collection to its scripts; this object plays that part.
//
//   Set loader = CreateObject("ComobjsExample.CatalogueLoader.1")
//   Set runStrings = loader.Load("C:\Catalog\tools.ini")          ' prefix "^", index -1
//   Set copier = loader.Load("C:\Catalog\tools.ini", "Copier", -1)
//
// Load creates a Brakt.RunStrings.1 through COM (so the module must be
// registered), calls its IniLoad and returns the collection.
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "platform/windows_api.h"

namespace {

// {61B04663-AF2D-4917-B320-E086D7DD37BC}
const CLSID CLSID_CatalogueLoader = {0x61b04663, 0xaf2d, 0x4917, {0xb3, 0x20, 0xe0, 0x86, 0xd7, 0xdd, 0x37, 0xbc}};
const char kClsidText[] = "{61B04663-AF2D-4917-B320-E086D7DD37BC}";
const char kProgId[] = "ComobjsExample.CatalogueLoader.1";
const char kIndependentProgId[] = "ComobjsExample.CatalogueLoader";
constexpr DISPID kDispidLoad = 1;

HINSTANCE g_instance = nullptr;
LONG g_locks = 0;

class Loader final : public IDispatch {
public:
    Loader() { InterlockedIncrement(&g_locks); }
    ~Loader() { InterlockedDecrement(&g_locks); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            if (i == 0 && names[0] && _wcsicmp(names[0], L"Load") == 0) ids[0] = kDispidLoad;
            else hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                        UINT* argError) override {
        if (id != kDispidLoad) return DISP_E_MEMBERNOTFOUND;
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (!params || params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        if (params->cArgs < 1 || params->cArgs > 3) return DISP_E_BADPARAMCOUNT;
        // Arguments arrive last first.
        VARIANT* args = params->rgvarg;
        const UINT n = params->cArgs;
        VARIANT file, prefix, index;
        VariantInit(&file);
        VariantInit(&prefix);
        VariantInit(&index);
        HRESULT hr = VariantChangeType(&file, &args[n - 1], 0, VT_BSTR);
        if (FAILED(hr) && argError) *argError = n - 1;
        if (SUCCEEDED(hr) && n >= 2) {
            hr = VariantChangeType(&prefix, &args[n - 2], 0, VT_BSTR);
            if (FAILED(hr) && argError) *argError = n - 2;
        }
        if (SUCCEEDED(hr) && n >= 3) {
            hr = VariantChangeType(&index, &args[n - 3], 0, VT_I4);
            if (FAILED(hr) && argError) *argError = n - 3;
        }
        if (FAILED(hr)) {
            VariantClear(&file);
            VariantClear(&prefix);
            VariantClear(&index);
            return DISP_E_TYPEMISMATCH;
        }
        BSTR prefixText = n >= 2 ? prefix.bstrVal : SysAllocString(L"^");
        IDispatch* collection = nullptr;
        hr = Load(file.bstrVal, prefixText, n >= 3 ? index.lVal : -1, &collection);
        if (n < 2) SysFreeString(prefixText);
        VariantClear(&file);
        VariantClear(&prefix);
        VariantClear(&index);
        if (FAILED(hr)) {
            if (info) {
                std::memset(info, 0, sizeof *info);
                info->bstrSource = SysAllocString(L"ComobjsExample.CatalogueLoader");
                info->bstrDescription =
                    SysAllocString(L"cannot load the catalogue: is Brakt.RunStrings.1 registered (regsvr32 comobjs.dll)?");
                info->scode = hr;
            }
            return DISP_E_EXCEPTION;
        }
        if (result) {
            VariantInit(result);
            result->vt = VT_DISPATCH;
            result->pdispVal = collection;
        } else {
            collection->Release();
        }
        return S_OK;
    }

private:
    static HRESULT Load(BSTR file, BSTR prefix, LONG index, IDispatch** out) {
        kit::ComPtr<IOrvexPropStorage> storage;
        HRESULT hr = CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvexPropStorage,
                                      storage.put_void());
        if (FAILED(hr)) return hr;
        hr = storage->IniLoad(file, prefix, index);
        if (FAILED(hr)) return hr;
        return storage->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    }

    LONG refs_ = 1;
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
    // One static factory; a client-held reference counts as a lock.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_locks)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_locks)); }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Loader* loader = new (std::nothrow) Loader();
        if (!loader) return E_OUTOFMEMORY;
        const HRESULT hr = loader->QueryInterface(riid, ppv);
        loader->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&g_locks);
        else InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

Factory g_factory;

bool SetKeyValue(const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    const LONG rc = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_CatalogueLoader) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(g_instance, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    const std::string clsidKey = std::string("CLSID\\") + kClsidText;
    const bool ok = SetKeyValue(clsidKey, nullptr, "Catalogue loader for script examples") &&
                    SetKeyValue(clsidKey + "\\InprocServer32", nullptr, path) &&
                    SetKeyValue(clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment") &&
                    SetKeyValue(clsidKey + "\\ProgID", nullptr, kProgId) &&
                    SetKeyValue(clsidKey + "\\VersionIndependentProgID", nullptr, kIndependentProgId) &&
                    SetKeyValue(std::string(kProgId) + "\\CLSID", nullptr, kClsidText) &&
                    SetKeyValue(std::string(kIndependentProgId) + "\\CLSID", nullptr, kClsidText) &&
                    SetKeyValue(std::string(kIndependentProgId) + "\\CurVer", nullptr, kProgId);
    return ok ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsidText).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kIndependentProgId);
    return S_OK;
}
