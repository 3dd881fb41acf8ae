// Writes and removes the registry data of one class, under HKEY_CLASSES_ROOT
// (per machine) or HKEY_CURRENT_USER\Software\Classes (per user).
#pragma once

#include <string>

#include "module/registration_data.h"

namespace comobjs {

using WString = std::basic_string<WCHAR>;

struct RegistryRoot {
    HKEY key;
    WString prefix;  // "" or "Software\\Classes\\"
};

RegistryRoot MachineClassesRoot();
RegistryRoot UserClassesRoot();

// Registry steps the registration routines share; each returns the Win32
// error as an HRESULT.
HRESULT FromWin32(LONG err);
// Creates root\path and, when given, sets its default value and one named value.
HRESULT WriteKey(const RegistryRoot& root, const WString& path, const WString* value,
                 const WCHAR* valueName = nullptr, const WString* namedValue = nullptr);
// Deletes root\path with everything beneath it; a missing key is fine.
HRESULT DeleteTree(const RegistryRoot& root, const WString& path);
// Deletes root\path when it has no subkeys; a missing key is fine.
HRESULT DeleteIfLeaf(const RegistryRoot& root, const WString& path);

// M: the module path as the host loaded it.
HRESULT RegisterClass(const RegistryRoot& root, const ClassRegistration& cls, const WString& modulePath) noexcept;
HRESULT UnregisterClass(const RegistryRoot& root, const ClassRegistration& cls) noexcept;

// Type library registration from the module's own file (the Windows
// version uses RegisterTypeLib; the stand-in writes the same TypeLib keys).
HRESULT RegisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool perUser) noexcept;
HRESULT UnregisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool perUser) noexcept;

WString ModulePath(HINSTANCE module);

// The TypeLib keys of the module's library under `root` (typelib_keys.cpp).
HRESULT WriteTypeLibKeys(const RegistryRoot& root, const WString& modulePath) noexcept;
HRESULT DeleteTypeLibKeys(const RegistryRoot& root) noexcept;

}  // namespace comobjs
