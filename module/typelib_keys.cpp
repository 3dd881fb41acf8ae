// The keys RegisterTypeLib writes for the module's library:
// TypeLib\{LIBID}\1.0 with the locale's win32 path, FLAGS and HELPDIR.
// Used where oleaut32's registration is not available: per-user
// registration (Wine writes that machine-wide) and the stand-in run time.
#include "kit/hresult.h"
#include "module/registrar.h"

namespace comobjs {
namespace {

const WCHAR kLibKey[] = COMOBJS_W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}");

HRESULT FromWin32(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(err)); }

HRESULT Write(const RegistryRoot& root, const WString& path, const WString& value) {
    HKEY key = nullptr;
    const WString full = root.prefix + path;
    LONG err = RegCreateKeyExW(root.key, full.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (err != ERROR_SUCCESS) return FromWin32(err);
    err = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return FromWin32(err);
}

}  // namespace

HRESULT WriteTypeLibKeys(const RegistryRoot& root, const WString& modulePath) noexcept {
    try {
        const WString ver = WString(kLibKey) + COMOBJS_W("\\1.0");
        WString helpDir = modulePath;
        const size_t slash = helpDir.find_last_of(COMOBJS_W("\\/"));
        helpDir = slash == WString::npos ? WString() : helpDir.substr(0, slash);
        RETURN_IF_FAILED(Write(root, ver, COMOBJS_W("Orvex Common Objects 1.0")));
        RETURN_IF_FAILED(Write(root, ver + COMOBJS_W("\\409\\win32"), modulePath));
        RETURN_IF_FAILED(Write(root, ver + COMOBJS_W("\\FLAGS"), COMOBJS_W("0")));
        RETURN_IF_FAILED(Write(root, ver + COMOBJS_W("\\HELPDIR"), helpDir));
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DeleteTypeLibKeys(const RegistryRoot& root) noexcept {
    try {
        const WString lib = root.prefix + kLibKey;
        const WString ver = lib + COMOBJS_W("\\1.0");
        LONG err = RegDeleteTreeW(root.key, ver.c_str());
        if (err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND) RegDeleteKeyW(root.key, ver.c_str());
        RegDeleteKeyW(root.key, lib.c_str());  // only succeeds once no other version remains
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace comobjs
