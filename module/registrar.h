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
// Removes CLSID\G, and the ProgID keys unless the other width still has CLSID\G.
HRESULT UnregisterClass(const RegistryRoot& root, const ClassRegistration& cls) noexcept;

// The proxy/stub class and the Interface key of every interface, in this
// width's view (Windows keeps both per width).
HRESULT RegisterProxyStubs(const RegistryRoot& root, const WString& modulePath) noexcept;
HRESULT UnregisterProxyStubs(const RegistryRoot& root) noexcept;

// True when root\path exists in the other width's registry view (64-bit
// Windows keeps CLSID apart per width); false where there is only one view.
bool KeyInOtherView(const RegistryRoot& root, const WString& path) noexcept;

// Type library registration from the module's own file: the TypeLib keys
// of the registration table (the Windows version first checks that the file
// carries the library).
HRESULT RegisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool perUser) noexcept;
HRESULT UnregisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool perUser) noexcept;

WString ModulePath(HINSTANCE module);
// The folder of the module file with its trailing separator: the library's
// HELPDIR, as the installer's folder properties end with one too.
WString ModuleFolder(const WString& modulePath);

// The TypeLib keys of the module's library under `root` (typelib_keys.cpp)
// for one width: `platform` is the path's key, "win32" or "win64". Deleting
// leaves the other width's path and the keys they share.
HRESULT WriteTypeLibKeys(const RegistryRoot& root, const WString& modulePath, const WCHAR* platform) noexcept;
HRESULT DeleteTypeLibKeys(const RegistryRoot& root, const WCHAR* platform) noexcept;
// True when the library is registered under `root` for a width other than `platform`.
bool OtherPlatformRegistered(const RegistryRoot& root, const WCHAR* platform) noexcept;

}  // namespace comobjs
