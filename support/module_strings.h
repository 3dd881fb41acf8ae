// The module's own string table. Every reader of it goes through
// ModuleStringView, which hands out the resource's text in place.
#pragma once

#include <string>
#include <string_view>

#include "platform/windows_api.h"

namespace comobjs {

// The text of string `id` of `module`, pointing into the loaded resource (it
// need not end in a NUL); empty when the table has no such string.
std::basic_string_view<OLECHAR> ModuleStringView(HINSTANCE module, UINT id) noexcept;

// The same text as a string (empty when absent). Throws std::bad_alloc.
std::basic_string<OLECHAR> LoadModuleText(HINSTANCE module, UINT id);

// String `id` of the module's table as a new BSTR: S_OK, S_FALSE and null
// when the table has no such string or it is empty, E_OUTOFMEMORY and null
// when the copy cannot be made.
HRESULT LoadModuleString(UINT id, BSTR* out) noexcept;

}  // namespace comobjs
