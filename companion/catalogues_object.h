// Comobjs.Catalogues: Load, Save and Exists for scripts. Load creates a
// Brakt.RunStrings.1 through COM (so the module must be registered for the
// caller's width) and calls its IniLoad; Save calls IniSave of the object it
// is given. Its own failures publish error objects; what the module returns
// is passed on with the module's HRESULT.
#pragma once

#include "platform/windows_api.h"

namespace companion {

// A new object answering IUnknown, IDispatch, ICatalogues and
// ISupportErrorInfo, with the reference the caller owns.
HRESULT CreateCatalogues(REFIID riid, void** ppv) noexcept;

// Objects alive and server locks, for DllCanUnloadNow.
void LockModule() noexcept;
void UnlockModule() noexcept;
bool ModuleInUse() noexcept;

// The module handle, set by DllMain (the type library is read from it).
void SetModuleHandle(HINSTANCE instance) noexcept;
HINSTANCE ModuleHandle() noexcept;

}  // namespace companion
