// The persisted fields of a run-string entry: the one table that the
// entry's property map, members, getters and destructor are built from
// (runstrings/run_string.h), and that the catalogue tool reads for its
// columns, JSON fields and table output.
//
// A row: X(ids, type, member, getter)
//   ids     the string-table id of the field's INI key (resources/string_ids.h)
//   type    Number (a LONG, saved in decimal) or Text (a BSTR, in its stored form)
//   member  the entry's member; Name's is the named-object base's name_
//   getter  its property of DIBraktRunString3
// Rows are in the order a save writes the keys, which is also the order of
// the getters in the dual interface (DISPIDs 1 to 8).
//
// Adding a persisted property: its getter in contract/comobjs.idl, its key in
// resources/string_table.inc, and a row here.
#pragma once

#include <cstddef>

#include "contract/comobjs_interfaces.h"
#include "platform/windows_api.h"
#include "resources/string_ids.h"

// The fields the entry declares itself (Name is the base's).
#define COMOBJS_RUN_STRING_OWN_FIELDS(X)                         \
    X(IDS_ID, Number, ID, get_ID)                                \
    X(IDS_MODULEID, Number, ModuleID, get_ModuleID)              \
    X(IDS_EXE, Text, Exe, get_Exe)                               \
    X(IDS_PARAMS, Text, Params, get_Params)                      \
    X(IDS_DISPLAYTITLE, Text, DisplayTitle, get_DisplayTitle)    \
    X(IDS_DISPLAYMESSAGE, Text, DisplayMessage, get_DisplayMessage) \
    X(IDS_VUVEDID, Number, VuvedID, get_VuvedID)

// Every persisted field, in save order.
#define COMOBJS_RUN_STRING_FIELDS(X) \
    X(IDS_NAME, Text, name_, get_Name) \
    COMOBJS_RUN_STRING_OWN_FIELDS(X)

// COMOBJS_FIELD_IF_<type>_<wanted>(tokens): the tokens when the row's type
// is the one wanted, else nothing; for expansions that treat one type.
#define COMOBJS_FIELD_IF_Number_Number(...) __VA_ARGS__
#define COMOBJS_FIELD_IF_Number_Text(...)
#define COMOBJS_FIELD_IF_Text_Text(...) __VA_ARGS__
#define COMOBJS_FIELD_IF_Text_Number(...)

namespace comobjs {

enum class RunStringFieldType { Number, Text };

// A row of the table as data, for code that walks the fields at run time.
struct RunStringField {
    StringId ids;
    const char* key;  // the key's text in the string table
    RunStringFieldType type;
    // The getter of the row's type; the other is null.
    HRESULT(STDMETHODCALLTYPE DIBraktRunString3::*number)(LONG*);
    HRESULT(STDMETHODCALLTYPE DIBraktRunString3::*text)(BSTR*);
};

#define COMOBJS_RUN_STRING_FIELD_ROW(ids, type, member, getter)                                  \
    RunStringField{ids, StringTableText(ids), RunStringFieldType::type,                          \
                   COMOBJS_FIELD_IF_##type##_Number(&DIBraktRunString3::getter) COMOBJS_FIELD_IF_##type##_Text(nullptr), \
                   COMOBJS_FIELD_IF_##type##_Text(&DIBraktRunString3::getter) COMOBJS_FIELD_IF_##type##_Number(nullptr)},
inline constexpr RunStringField kRunStringFields[] = {COMOBJS_RUN_STRING_FIELDS(COMOBJS_RUN_STRING_FIELD_ROW)};
#undef COMOBJS_RUN_STRING_FIELD_ROW

constexpr size_t kRunStringFieldCount = sizeof kRunStringFields / sizeof kRunStringFields[0];

}  // namespace comobjs
