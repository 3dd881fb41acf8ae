// The companion DLL's entry points: its class factory and its registration
// (the rows of registration.inc and its type library, which regsvr32 writes
// and the installers write from the same table).
#include <cwchar>
#include <string>

#include "companion/catalogues_h.h"
#include "companion/catalogues_object.h"
#include "companion/registration.h"
#include "kit/com_ptr.h"
#include "platform/windows_api.h"

namespace {

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory; a client-held reference counts as a lock.
    STDMETHODIMP_(ULONG) AddRef() noexcept override {
        companion::LockModule();
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() noexcept override {
        companion::UnlockModule();
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return companion::CreateCatalogues(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL lock) noexcept override {
        if (lock) companion::LockModule();
        else companion::UnlockModule();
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

SYSKIND OwnSyskind() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

// Whether the other width still has the class registered: both widths share
// the ProgID keys, which stay while one of them needs them. (On 32-bit
// Windows there is one view, whose class key is already gone.)
bool OtherWidthHasClass() {
    const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const std::string path = std::string("Software\\Classes\\CLSID\\") + companion::kClsidText;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | other, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        companion::SetModuleHandle(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_Catalogues)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return companion::ModuleInUse() ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
    using namespace companion;
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(ModuleHandle(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    const std::string clsidKey = std::string("CLSID\\") + kClsidText;
    const bool ok = SetKeyValue(kVersionedProgId, nullptr, kDescription) &&
                    SetKeyValue(std::string(kVersionedProgId) + "\\CLSID", nullptr, kClsidText) &&
                    SetKeyValue(kProgId, nullptr, kDescription) &&
                    SetKeyValue(std::string(kProgId) + "\\CLSID", nullptr, kClsidText) &&
                    SetKeyValue(std::string(kProgId) + "\\CurVer", nullptr, kVersionedProgId) &&
                    SetKeyValue(clsidKey, nullptr, kDescription) &&
                    SetKeyValue(clsidKey + "\\ProgID", nullptr, kVersionedProgId) &&
                    SetKeyValue(clsidKey + "\\VersionIndependentProgID", nullptr, kProgId) &&
                    SetKeyValue(clsidKey + "\\InprocServer32", nullptr, path) &&
                    SetKeyValue(clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment");
    if (!ok) return SELFREG_E_CLASS;
    // The type library: its key, and the interface keys that let the
    // dual interface be marshalled from its description.
    wchar_t widePath[MAX_PATH];
    const DWORD wn = GetModuleFileNameW(ModuleHandle(), widePath, MAX_PATH);
    if (wn == 0 || wn >= MAX_PATH) return E_FAIL;
    // The help folder is the DLL's own, as the installers write it.
    wchar_t folder[MAX_PATH];
    std::wcscpy(folder, widePath);
    wchar_t* slash = std::wcsrchr(folder, L'\\');
    if (slash) slash[1] = 0;
    kit::ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(widePath, REGKIND_NONE, library.put());
    if (SUCCEEDED(hr)) hr = RegisterTypeLib(library.get(), widePath, folder);
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
    if (!SetKeyValue(clsidKey + "\\TypeLib", nullptr, kTypeLibText)) return SELFREG_E_CLASS;
    return S_OK;
}

STDAPI DllUnregisterServer() {
    using namespace companion;
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsidText).c_str());
    if (!OtherWidthHasClass()) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kVersionedProgId);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);
    }
    UnRegisterTypeLib(LIBID_ComobjsCataloguesLib, 1, 0, 0, OwnSyskind());
    return S_OK;
}
