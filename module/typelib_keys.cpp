// The keys of the module's library: TypeLib\{LIBID}\1.0 with the path for
// one width (win32 or win64) under the library's locale 409 and under the
// neutral locale 0, FLAGS and HELPDIR. RegisterTypeLib writes the 409 path
// only, and LoadRegTypeLib asked for locale 0 (what the type library
// marshaler and most clients ask for) does not fall back to 409, so the
// neutral path is written as well. Every registration writes these keys
// (per machine, per user, the stand-in's); the installers carry the same rows.
#include <initializer_list>

#include "kit/hresult.h"
#include "module/registrar.h"
#include "module/registration_data.h"

namespace comobjs {
namespace {

const WCHAR kLibKey[] = COMOBJS_W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}");

bool SameName(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        WCHAR x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<WCHAR>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<WCHAR>(y - 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// True when root\path has a subkey not named in `ignored` (a missing key has none).
bool HasSubkeysOtherThan(const RegistryRoot& root, const WString& path, std::initializer_list<const WCHAR*> ignored) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root.key, (root.prefix + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    bool other = false;
    WCHAR name[256];
    for (DWORD i = 0; !other; ++i) {
        DWORD len = 256;
        const LONG err = RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (err == ERROR_NO_MORE_ITEMS) break;
        if (err != ERROR_SUCCESS) {
            other = true;  // unreadable: keep the key rather than lose something
            break;
        }
        other = true;
        for (const WCHAR* skip : ignored) {
            if (SameName(name, skip)) other = false;
        }
    }
    RegCloseKey(key);
    return other;
}

}  // namespace

WString ModuleFolder(const WString& modulePath) {
    const size_t slash = modulePath.find_last_of(COMOBJS_W("\\/"));
    return slash == WString::npos ? WString() : modulePath.substr(0, slash + 1);
}

HRESULT WriteTypeLibKeys(const RegistryRoot& root, const WString& modulePath, const WCHAR* platform) noexcept {
    return kit::Guard([&]() -> HRESULT {
        const WString ver = WString(kLibKey) + COMOBJS_W("\\1.0");
        WString helpDir = ModuleFolder(modulePath);
        const WString name = kTypeLibName;
        const WString flags = kTypeLibFlags;
        RETURN_IF_FAILED(WriteKey(root, ver, &name));
        RETURN_IF_FAILED(WriteKey(root, ver + COMOBJS_W("\\409\\") + platform, &modulePath));
        RETURN_IF_FAILED(WriteKey(root, ver + COMOBJS_W("\\0\\") + platform, &modulePath));
        RETURN_IF_FAILED(WriteKey(root, ver + COMOBJS_W("\\FLAGS"), &flags));
        RETURN_IF_FAILED(WriteKey(root, ver + COMOBJS_W("\\HELPDIR"), &helpDir));
        return S_OK;
    });
}

bool OtherPlatformRegistered(const RegistryRoot& root, const WCHAR* platform) noexcept {
    // When in doubt keep what the other width needs.
    bool other = true;
    kit::Guard([&] {
        other = HasSubkeysOtherThan(root, WString(kLibKey) + COMOBJS_W("\\1.0\\409"), {platform});
        return S_OK;
    });
    return other;
}

HRESULT DeleteTypeLibKeys(const RegistryRoot& root, const WCHAR* platform) noexcept {
    return kit::Guard([&]() -> HRESULT {
        // Only this width's path goes; the version key stays while the other
        // width (or another locale) is still registered beneath it.
        const WString lib = kLibKey;
        const WString ver = lib + COMOBJS_W("\\1.0");
        for (const WCHAR* locale : {COMOBJS_W("\\409"), COMOBJS_W("\\0")}) {
            RETURN_IF_FAILED(DeleteTree(root, ver + locale + COMOBJS_W("\\") + platform));
            RETURN_IF_FAILED(DeleteIfLeaf(root, ver + locale));
        }
        if (!HasSubkeysOtherThan(root, ver, {COMOBJS_W("FLAGS"), COMOBJS_W("HELPDIR")})) DeleteTree(root, ver);
        DeleteIfLeaf(root, lib);  // the library key goes once no other version remains
        return S_OK;
    });
}

}  // namespace comobjs
