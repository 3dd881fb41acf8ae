// The profile (INI file) functions of the stand-in run time, over the
// profile engine. Failures set the thread's last error as Windows does.
#include "platform/posix/profile_scope_api.h"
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

void PlatformProfileScopeEnter() { profile::ScopeEnter(); }

DWORD PlatformProfileScopeLeave() { return profile::ScopeLeave(); }
