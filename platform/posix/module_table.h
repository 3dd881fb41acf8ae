// Modules inside the stand-in run time: an HMODULE is a module's load base
// address, so that a module can find its own handle with dladdr on one of its
// symbols. These helpers map a base back to the loader's handle.
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace complat {

// A loader handle for the module at `base` (null: the executable), or null
// when no module is loaded there. Release it with ReleaseModuleHandle.
void* AcquireModuleHandle(HMODULE base);
void ReleaseModuleHandle(void* handle);

// The load base of the executable.
HMODULE ExecutableBase();

// The load base of the module that holds `address`, or null.
HMODULE ModuleBaseOf(const void* address);

// Changes whenever FreeLibrary unloads a module, so that lookups cached per
// load base know when a base may hold another module.
unsigned long ModuleGeneration();
void BumpModuleGeneration();

}  // namespace complat
