// The profile (INI file) functions as the module's own code calls them.
//
// Inside a ProfileScope (platform/profile_scope.h) the calls of its thread
// are answered by the project's profile engine: the file is read once,
// answers come from memory, and the scope's writes go to disk in one atomic
// replace when it commits. Elsewhere:
//
//  - On Linux the engine answers every call; it stands behind the stand-in's
//    profile functions too.
//  - On Windows, calls outside a scope go to kernel32's profile functions,
//    as any program's do. So do the calls of a scope for a file that Windows
//    maps to the registry (its name is listed under the key
//    HKLM\Software\Microsoft\Windows NT\CurrentVersion\IniFileMapping), and every call when the
//    engine is switched off: the environment variable COMOBJS_SYSTEM_PROFILE
//    set to 1, or the DWORD value UseSystemProfile set to 1 under
//    HKEY_CURRENT_USER\Software\COMOBJS or HKEY_LOCAL_MACHINE\Software\COMOBJS.
//    The switch is read when a thread's outermost scope opens.
//
// Both answer as kernel32 does; see platform/profile/profile_engine.h.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string>

#include "platform/profile_texts.h"
#include "platform/windows_api.h"

#ifdef _WIN32
#define COMOBJS_PROFILE_API
#else
#define COMOBJS_PROFILE_API __attribute__((visibility("default")))
#endif

// GetPrivateProfileStringA, GetPrivateProfileIntA and
// WritePrivateProfileStringA, routed as above.
COMOBJS_PROFILE_API DWORD ProfileGetString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size,
                                           LPCSTR file) noexcept;
COMOBJS_PROFILE_API UINT ProfileGetInt(LPCSTR section, LPCSTR key, INT def, LPCSTR file) noexcept;
COMOBJS_PROFILE_API BOOL ProfileWriteString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) noexcept;

// What ProfileGetString gives for one key with a buffer of any size: the
// value, or `def` as the profile functions treat a default. S_OK or
// E_OUTOFMEMORY (value then empty); E_INVALIDARG for a null section or key.
// Where the engine answers, a file that exists but cannot be read gives its
// error (HRESULT_FROM_WIN32: access denied, a sharing violation, an I/O
// error, ERROR_FILE_TOO_LARGE) and an empty value; a missing file gives the
// default.
COMOBJS_PROFILE_API HRESULT ProfileReadText(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR file,
                                            std::string& value) noexcept;

// Several keys of one section at once: each `value` becomes what
// ProfileReadText(section, key, "", file) gives. One lookup of the section
// instead of one per key where the engine answers. S_OK, E_OUTOFMEMORY, or
// the error of a file that cannot be read, as for ProfileReadText.
// A caller that reads many entries can give the values room of its own (a
// buffer on its stack), so that a read allocates nothing.
struct ProfileKey {
    ProfileKey() = default;
    explicit ProfileKey(std::pmr::memory_resource* room) : value(room) {}
    LPCSTR key = nullptr;
    std::pmr::string value;
};
COMOBJS_PROFILE_API HRESULT ProfileReadKeys(LPCSTR section, ProfileKey* keys, size_t count, LPCSTR file) noexcept;
// The same into one block of text: value i of `texts` becomes what
// ProfileReadText(section, keys[i], "", file) gives (empty for a null key).
// S_OK, E_OUTOFMEMORY, or the error of a file that cannot be read.
COMOBJS_PROFILE_API HRESULT ProfileReadKeyTexts(LPCSTR section, const LPCSTR* keys, size_t count, LPCSTR file,
                                                ProfileTexts& texts) noexcept;
// The same for the keys of `keys`, for a caller that reads them from many
// sections: the engine works out its requests from the names once.
COMOBJS_PROFILE_API HRESULT ProfileReadKeyList(LPCSTR section, ProfileKeyList& keys, LPCSTR file,
                                               ProfileTexts& texts) noexcept;

// ProfileWriteString(section, keys[i], values[i], file) for each i in turn,
// stopping at the first failure (its error is the thread's last error). Where
// the engine answers, a section the file does not have yet is written in one
// go. TRUE when every write succeeded.
COMOBJS_PROFILE_API BOOL ProfileWriteKeys(LPCSTR section, const LPCSTR* keys, const LPCSTR* values, size_t count,
                                          LPCSTR file) noexcept;

// The scope's two ends; use ProfileScope.
COMOBJS_PROFILE_API void ProfileScopeEnter() noexcept;
COMOBJS_PROFILE_API DWORD ProfileScopeLeave() noexcept;

// The module is being unloaded while its process goes on. Where the engine
// is part of the module (Windows), the parsed copies of files and the memory
// it kept for the next document go back to the system with it; otherwise a
// host that loads and frees the module again and again would keep every
// instance's. Where the engine outlives the module (the stand-in's run
// time), nothing is done.
COMOBJS_PROFILE_API void ProfileModuleUnloading() noexcept;
