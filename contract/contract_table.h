// The module's type library as data, described with the kit's type
// description. The Linux dispatch layer is driven by it; on Windows the
// contract test compares it with the type library embedded in the DLL, so
// the IDL, the C++ headers and this table cannot drift apart.
#pragma once

#include "kit/type_description.h"
#include "platform/windows_api.h"

namespace comobjs::contract {

using kit::FieldInfo;
using kit::LibraryInfo;
using kit::MemberInfo;
using kit::ParamInfo;
using kit::ParamType;
using kit::TypeEntry;
using kit::TypeKind;

const LibraryInfo& Library();

// The entry of the interface with this IID, or nullptr.
const TypeEntry* FindInterface(REFIID iid);

// What the module hands to the kit at start-up: this library, and off
// Windows the vtable bindings of its dual interfaces.
const kit::TypeLibrary& TypeLibrary() noexcept;

}  // namespace comobjs::contract
