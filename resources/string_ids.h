// The ids of the module's string table and their texts, both derived from
// resources/string_table.inc, the one list of them.
#pragma once

namespace comobjs {

#define COMOBJS_STRING(name, id, text) name = id,
enum StringId : unsigned {
#include "resources/string_table.inc"
};
#undef COMOBJS_STRING

// The text of string `id` as the table holds it; nullptr for an id it
// lacks. The module itself reads its texts from its resources
// (support/module_strings.h); this serves code that runs without them.
constexpr const char* StringTableText(unsigned id) noexcept {
#define COMOBJS_STRING(name, id_, text) \
    if (id == id_) return text;
#include "resources/string_table.inc"
#undef COMOBJS_STRING
    return nullptr;
}

}  // namespace comobjs
