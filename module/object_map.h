// The module's classes in registration order, ended by an empty row.
#pragma once

#include "kit/module.h"

namespace comobjs {

kit::ObjectMapEntry* ObjectMap() noexcept;

// The registry root that the classes' registration routines write to:
// per machine for DllRegisterServer, per user for DllInstall("user").
void SetRegistrationScope(bool perUser) noexcept;
bool RegistrationIsPerUser() noexcept;

}  // namespace comobjs
