// Where the module's profile calls go on Windows (see platform/profile_api.h):
// to the engine inside a scope, to kernel32 everywhere else.
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/profile/profile_api_engine.h"
#include "platform/profile/profile_engine.h"
#include "platform/profile/profile_text.h"
#include "platform/profile_api.h"
#include "platform/windows_api.h"

namespace {

constexpr char kSwitchVariable[] = "COMOBJS_SYSTEM_PROFILE";
constexpr char kSwitchKey[] = "Software\\COMOBJS";
constexpr char kSwitchValue[] = "UseSystemProfile";
constexpr char kMappingKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\";

// The state of the thread's scopes. A plain pointer, as the engine's: MinGW
// frees thread-local storage before it runs destructors.
struct RoutingScope {
    unsigned depth = 0;
    bool engine = false;  // the engine answers this scope
    // Files that Windows maps to the registry stay with kernel32 for the
    // whole scope; looked up once per file name.
    std::unordered_map<std::string, bool> mapped;
    // The file name asked about last, as given, and its answer: a load asks
    // about one file for every entry, and needs no string made each time.
    std::string lastFile;
    bool lastMapped = true;
};
thread_local RoutingScope* t_routing = nullptr;

bool SwitchedOffIn(HKEY root) noexcept {
    HKEY key;
    if (RegOpenKeyExA(root, kSwitchKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(key, kSwitchValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

bool EngineSwitchedOff() noexcept {
    char text[8];
    const DWORD n = GetEnvironmentVariableA(kSwitchVariable, text, sizeof text);
    if (n > 0 && n < sizeof text && std::strcmp(text, "0") != 0) return true;
    return SwitchedOffIn(HKEY_CURRENT_USER) || SwitchedOffIn(HKEY_LOCAL_MACHINE);
}

// The name kernel32 looks up under IniFileMapping: the file's own name.
std::string_view MappedName(LPCSTR file) noexcept {
    const char* name = file ? file : "win.ini";
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

bool IsMappedToRegistry(LPCSTR file) noexcept {
    RoutingScope& scope = *t_routing;
    if (file && !scope.lastFile.empty() && profile::detail::IsSameText(scope.lastFile, file)) return scope.lastMapped;
    try {
        std::string name(MappedName(file));
        bool mapped;
        const auto known = scope.mapped.find(name);
        if (known != scope.mapped.end()) {
            mapped = known->second;
        } else {
            HKEY key;
            mapped = RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kMappingKey + name).c_str(), 0, KEY_QUERY_VALUE, &key) ==
                     ERROR_SUCCESS;
            if (mapped) RegCloseKey(key);
            scope.mapped.emplace(name, mapped);
        }
        scope.lastFile = file ? file : "";
        scope.lastMapped = mapped;
        return mapped;
    } catch (...) {
        return true;  // when in doubt, the system's functions
    }
}

// Whether the engine answers a call for `file` on this thread now.
bool Routed(LPCSTR file) noexcept {
    const RoutingScope* scope = t_routing;
    if (!scope || !scope->engine) return false;
    if (file && !*file) return false;  // kernel32's own answers for the empty name
    return !IsMappedToRegistry(file);
}

// Kernel32's GetPrivateProfileStringA with a buffer grown until the value fits.
HRESULT SystemReadText(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR file, std::string& value) noexcept {
    try {
        std::string buffer;
        for (size_t size = 1024;; size *= 2) {
            buffer.resize(size);
            const DWORD got = GetPrivateProfileStringA(section, key, def, &buffer[0], static_cast<DWORD>(size), file);
            // A cut value comes back as size - 1 bytes, or one byte fewer when
            // it was quoted (Wine), so only a result with two to spare is whole.
            if (size_t{got} + 2 < size || size >= (size_t{1} << 30)) {
                buffer.resize(got < size ? got : size - 1);
                value.swap(buffer);
                return S_OK;
            }
        }
    } catch (...) {
        value.clear();
        return E_OUTOFMEMORY;
    }
}

}  // namespace

DWORD ProfileGetString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size, LPCSTR file) noexcept {
    if (!Routed(file)) return GetPrivateProfileStringA(section, key, def, buffer, size, file);
    uint32_t error = 0;
    const DWORD copied = profile::GetString(section, key, def, buffer, size, file, &error);
    if (error) SetLastError(error);
    return copied;
}

UINT ProfileGetInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file) noexcept {
    if (!Routed(file)) return GetPrivateProfileIntA(section, key, def, file);
    uint32_t error = 0;
    const UINT value = profile::GetInt(section, key, def, file, &error);
    if (error) SetLastError(error);
    return value;
}

BOOL ProfileWriteString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) noexcept {
    if (!Routed(file)) return WritePrivateProfileStringA(section, key, value, file);
    uint32_t error = 0;
    if (profile::WriteString(section, key, value, file, &error)) return TRUE;
    SetLastError(error);
    return FALSE;
}

BOOL ProfileWriteKeys(LPCSTR section, const LPCSTR* keys, const LPCSTR* values, size_t count, LPCSTR file) noexcept {
    if (!Routed(file)) {
        for (size_t i = 0; i < count; ++i)
            if (!WritePrivateProfileStringA(section, keys[i], values[i], file)) return FALSE;
        return TRUE;
    }
    uint32_t error = 0;
    if (profile::WriteKeys(section, keys, values, count, file, &error)) return TRUE;
    SetLastError(error);
    return FALSE;
}

HRESULT ProfileReadText(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR file, std::string& value) noexcept {
    if (!section || !key) return E_INVALIDARG;
    if (Routed(file)) return profile::EngineReadText(section, key, def, file, value);
    return SystemReadText(section, key, def, file, value);
}

HRESULT ProfileReadKeys(LPCSTR section, ProfileKey* keys, size_t count, LPCSTR file) noexcept {
    if (Routed(file)) return profile::EngineReadKeys(section, keys, count, file);
    HRESULT result = S_OK;
    for (size_t i = 0; i < count; ++i) {
        std::string value;
        const HRESULT hr = keys[i].key && section ? SystemReadText(section, keys[i].key, "", file, value) : S_OK;
        try {
            keys[i].value.assign(value);
        } catch (...) {
            keys[i].value.clear();
            result = E_OUTOFMEMORY;
        }
        if (FAILED(hr)) result = hr;
    }
    return result;
}

HRESULT ProfileReadKeyTexts(LPCSTR section, const LPCSTR* keys, size_t count, LPCSTR file,
                            ProfileTexts& texts) noexcept {
    if (Routed(file)) return profile::EngineReadKeyTexts(section, keys, count, file, texts);
    if (!texts.Reset(count)) return E_OUTOFMEMORY;
    HRESULT result = S_OK;
    for (size_t i = 0; i < count; ++i) {
        std::string value;
        const HRESULT hr = keys[i] && section ? SystemReadText(section, keys[i], "", file, value) : S_OK;
        if (!texts.Set(i, value.data(), value.size())) result = E_OUTOFMEMORY;
        if (FAILED(hr)) result = hr;
    }
    return result;
}

HRESULT ProfileReadKeyList(LPCSTR section, ProfileKeyList& keys, LPCSTR file, ProfileTexts& texts) noexcept {
    if (Routed(file)) return profile::EngineReadKeyList(section, keys, file, texts);
    return ProfileReadKeyTexts(section, keys.Keys(), keys.Count(), file, texts);
}

// The engine is linked into the module, so its memory goes when the module
// does.
void ProfileModuleUnloading() noexcept { profile::EngineReleaseCaches(); }

void ProfileScopeEnter() noexcept {
    RoutingScope* scope = t_routing;
    if (!scope) {
        scope = new (std::nothrow) RoutingScope;
        if (!scope) return;  // the calls then go to kernel32, which is slower but right
        scope->engine = !EngineSwitchedOff();
        t_routing = scope;
    }
    ++scope->depth;
    if (scope->engine) profile::ScopeEnter();
}

DWORD ProfileScopeLeave() noexcept {
    RoutingScope* scope = t_routing;
    if (!scope) return 0;
    const DWORD error = scope->engine ? profile::ScopeLeave() : 0;
    if (--scope->depth == 0) {
        t_routing = nullptr;
        delete scope;
    }
    return error;
}
