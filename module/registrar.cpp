#include "module/registrar.h"

#include <vector>

#include "kit/hresult.h"

namespace comobjs {
HRESULT FromWin32(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(err)); }

namespace {

WString W(const WCHAR* s) { return s ? WString(s) : WString(); }

HRESULT SetString(HKEY key, const WCHAR* name, const WString& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR));
    return FromWin32(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes));
}

}  // namespace

HRESULT WriteKey(const RegistryRoot& root, const WString& path, const WString* value, const WCHAR* valueName,
                 const WString* namedValue) {
    HKEY key = nullptr;
    const WString full = root.prefix + path;
    LONG err = RegCreateKeyExW(root.key, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr);
    if (err != ERROR_SUCCESS) return FromWin32(err);
    HRESULT hr = S_OK;
    if (value) hr = SetString(key, nullptr, *value);
    if (SUCCEEDED(hr) && valueName && namedValue) hr = SetString(key, valueName, *namedValue);
    RegCloseKey(key);
    return hr;
}

HRESULT DeleteTree(const RegistryRoot& root, const WString& path) {
    const WString full = root.prefix + path;
    LONG err = RegDeleteTreeW(root.key, full.c_str());
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) err = ERROR_SUCCESS;
    if (err != ERROR_SUCCESS) return FromWin32(err);
    err = RegDeleteKeyW(root.key, full.c_str());
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) err = ERROR_SUCCESS;
    return FromWin32(err);
}

HRESULT DeleteIfLeaf(const RegistryRoot& root, const WString& path) {
    const WString full = root.prefix + path;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root.key, full.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return S_OK;
    WCHAR name[256];
    DWORD len = 256;
    const bool hasSubkeys = RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (hasSubkeys) return S_OK;
    LONG err = RegDeleteKeyW(root.key, full.c_str());
    if (err == ERROR_FILE_NOT_FOUND) err = ERROR_SUCCESS;
    return FromWin32(err);
}

RegistryRoot MachineClassesRoot() { return {HKEY_CLASSES_ROOT, WString()}; }
RegistryRoot UserClassesRoot() { return {HKEY_CURRENT_USER, W(COMOBJS_W("Software\\Classes\\"))}; }

HRESULT RegisterClass(const RegistryRoot& root, const ClassRegistration& cls, const WString& modulePath) noexcept {
    return kit::Guard([&]() -> HRESULT {
        const WString p = W(cls.progId);
        const WString p1 = p + COMOBJS_W(".1");
        const WString d = W(cls.description);
        const WString g = W(cls.clsidText);
        const WString clsidKey = WString(COMOBJS_W("CLSID\\")) + g;
        const WString apartment = W(COMOBJS_W("Apartment"));
        const WString typeLib = W(kTypeLibText);
        const WString appIdKey = WString(COMOBJS_W("AppID\\")) + g;
        const WString systemSurrogate;  // empty: the system's dllhost

        RETURN_IF_FAILED(WriteKey(root, p1, &d));
        RETURN_IF_FAILED(WriteKey(root, p1 + COMOBJS_W("\\CLSID"), &g));
        RETURN_IF_FAILED(WriteKey(root, p, &d));
        RETURN_IF_FAILED(WriteKey(root, p + COMOBJS_W("\\CLSID"), &g));
        RETURN_IF_FAILED(WriteKey(root, p + COMOBJS_W("\\CurVer"), &p1));
        // CLSID\G is ForceRemove: whatever stood there goes first.
        RETURN_IF_FAILED(DeleteTree(root, clsidKey));
        RETURN_IF_FAILED(WriteKey(root, clsidKey, &d, COMOBJS_W("AppID"), &g));
        RETURN_IF_FAILED(WriteKey(root, clsidKey + COMOBJS_W("\\ProgID"), &p1));
        RETURN_IF_FAILED(WriteKey(root, clsidKey + COMOBJS_W("\\VersionIndependentProgID"), &p));
        if (cls.programmable) RETURN_IF_FAILED(WriteKey(root, clsidKey + COMOBJS_W("\\Programmable"), nullptr));
        RETURN_IF_FAILED(WriteKey(root, clsidKey + COMOBJS_W("\\InprocServer32"), &modulePath,
                                      COMOBJS_W("ThreadingModel"), &apartment));
        RETURN_IF_FAILED(WriteKey(root, clsidKey + COMOBJS_W("\\TypeLib"), &typeLib));
        // Each class is its own application, served out of process by the
        // surrogate for CLSCTX_LOCAL_SERVER.
        RETURN_IF_FAILED(WriteKey(root, appIdKey, &d, COMOBJS_W("DllSurrogate"), &systemSurrogate));
        return S_OK;
    });
}

HRESULT UnregisterClass(const RegistryRoot& root, const ClassRegistration& cls) noexcept {
    return kit::Guard([&]() -> HRESULT {
        const WString p = W(cls.progId);
        const WString p1 = p + COMOBJS_W(".1");
        const WString clsidKey = WString(COMOBJS_W("CLSID\\")) + W(cls.clsidText);
        // CLSID itself is never removed; CLSID\G goes with all beneath it.
        RETURN_IF_FAILED(DeleteTree(root, clsidKey));
        // The ProgID keys are shared by both widths' views: they stay while
        // the other width's module is registered for the class.
        if (KeyInOtherView(root, clsidKey)) return S_OK;
        RETURN_IF_FAILED(DeleteIfLeaf(root, p1 + COMOBJS_W("\\CLSID")));
        RETURN_IF_FAILED(DeleteIfLeaf(root, p1));
        RETURN_IF_FAILED(DeleteIfLeaf(root, p + COMOBJS_W("\\CLSID")));
        RETURN_IF_FAILED(DeleteIfLeaf(root, p + COMOBJS_W("\\CurVer")));
        RETURN_IF_FAILED(DeleteIfLeaf(root, p));
        // AppID is shared by both views as well.
        RETURN_IF_FAILED(DeleteTree(root, WString(COMOBJS_W("AppID\\")) + W(cls.clsidText)));
        return S_OK;
    });
}

HRESULT RegisterProxyStubs(const RegistryRoot& root, const WString& modulePath) noexcept {
    return kit::Guard([&]() -> HRESULT {
        const WString ps = kProxyStubClsidText;
        const WString psKey = WString(COMOBJS_W("CLSID\\")) + ps;
        const WString psName = kProxyStubName;
        const WString both = COMOBJS_W("Both");
        RETURN_IF_FAILED(DeleteTree(root, psKey));
        RETURN_IF_FAILED(WriteKey(root, psKey, &psName));
        RETURN_IF_FAILED(WriteKey(root, psKey + COMOBJS_W("\\InprocServer32"), &modulePath, COMOBJS_W("ThreadingModel"),
                                  &both));
        const WString typeLib = kTypeLibText;
        const WString version = COMOBJS_W("1.0");
        for (size_t i = 0; i < kInterfaceCount; ++i) {
            const InterfaceRegistration& itf = kInterfaceRegistrations[i];
            const WString key = WString(COMOBJS_W("Interface\\")) + itf.iidText;
            const WString name = itf.name;
            const WString methods = itf.numMethods;
            // Replaces what an earlier RegisterTypeLib may have left for a
            // dual interface (the type library's marshaler): every interface
            // has the module's own proxy.
            RETURN_IF_FAILED(DeleteTree(root, key));
            RETURN_IF_FAILED(WriteKey(root, key, &name));
            RETURN_IF_FAILED(WriteKey(root, key + COMOBJS_W("\\ProxyStubClsid32"), &ps));
            RETURN_IF_FAILED(WriteKey(root, key + COMOBJS_W("\\NumMethods"), &methods));
            if (itf.dual) {
                RETURN_IF_FAILED(WriteKey(root, key + COMOBJS_W("\\TypeLib"), &typeLib, COMOBJS_W("Version"), &version));
            }
        }
        return S_OK;
    });
}

HRESULT UnregisterProxyStubs(const RegistryRoot& root) noexcept {
    return kit::Guard([&]() -> HRESULT {
        for (size_t i = 0; i < kInterfaceCount; ++i) {
            RETURN_IF_FAILED(DeleteTree(root, WString(COMOBJS_W("Interface\\")) + kInterfaceRegistrations[i].iidText));
        }
        return DeleteTree(root, WString(COMOBJS_W("CLSID\\")) + kProxyStubClsidText);
    });
}

}  // namespace comobjs
