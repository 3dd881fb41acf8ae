// The profile (INI file) functions of the stand-in run time, over the
// profile engine. Failures set the thread's last error as Windows does.
#include "platform/profile/profile_api_engine.h"
#include "platform/profile_api.h"
#include "platform/profile/profile_engine.h"
#include "platform/windows_api.h"

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
    uint32_t error = 0;
    const DWORD copied = profile::GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, lpFileName, &error);
    if (error) SetLastError(error);
    return copied;
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    uint32_t error = 0;
    const UINT value = profile::GetInt(lpAppName, lpKeyName, nDefault, lpFileName, &error);
    if (error) SetLastError(error);
    return value;
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    uint32_t error = 0;
    if (profile::WriteString(lpAppName, lpKeyName, lpString, lpFileName, &error)) return TRUE;
    SetLastError(error);
    return FALSE;
}


// The module's profile calls: every one is the engine's here.
DWORD ProfileGetString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size, LPCSTR file) noexcept {
    return GetPrivateProfileStringA(section, key, def, buffer, size, file);
}

UINT ProfileGetInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file) noexcept {
    return GetPrivateProfileIntA(section, key, def, file);
}

BOOL ProfileWriteString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) noexcept {
    return WritePrivateProfileStringA(section, key, value, file);
}

BOOL ProfileWriteKeys(LPCSTR section, const LPCSTR* keys, const LPCSTR* values, size_t count, LPCSTR file) noexcept {
    uint32_t error = 0;
    if (profile::WriteKeys(section, keys, values, count, file, &error)) return TRUE;
    SetLastError(error);
    return FALSE;
}

HRESULT ProfileReadText(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR file, std::string& value) noexcept {
    return profile::EngineReadText(section, key, def, file, value);
}

HRESULT ProfileReadKeys(LPCSTR section, ProfileKey* keys, size_t count, LPCSTR file) noexcept {
    return profile::EngineReadKeys(section, keys, count, file);
}

HRESULT ProfileReadKeyTexts(LPCSTR section, const LPCSTR* keys, size_t count, LPCSTR file, ProfileTexts& texts) noexcept {
    return profile::EngineReadKeyTexts(section, keys, count, file, texts);
}

HRESULT ProfileReadKeyList(LPCSTR section, ProfileKeyList& keys, LPCSTR file, ProfileTexts& texts) noexcept {
    return profile::EngineReadKeyList(section, keys, file, texts);
}

void ProfileScopeEnter() noexcept { profile::ScopeEnter(); }

// The engine lives in the run time and serves its profile functions after
// the module is gone: its copies stay.
void ProfileModuleUnloading() noexcept {}

DWORD ProfileScopeLeave() noexcept { return profile::ScopeLeave(); }
