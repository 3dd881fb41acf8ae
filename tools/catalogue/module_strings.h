// The module's string table as the tool sees it: the key and type names the
// module reads and writes, taken from the one table the module is built
// from, so that the tool cannot spell them differently.
#pragma once

#include "resources/string_ids.h"

namespace catalogue {

constexpr const char* ModuleString(comobjs::StringId id) {
#define COMOBJS_STRING(number, text) \
    if (static_cast<unsigned>(id) == (number)) return text;
#include "resources/string_table.inc"
#undef COMOBJS_STRING
    return "";
}

constexpr const char* kCollectionType = ModuleString(comobjs::IDS_RUNSTRINGS);
constexpr const char* kEntryType = ModuleString(comobjs::IDS_RUNSTRING);

}  // namespace catalogue
