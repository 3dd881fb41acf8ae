// Ids of the module's string table (texts in string_table.inc).
#pragma once

namespace comobjs {

enum StringId : unsigned {
    IDS_ID = 110,
    IDS_NAME = 112,
    IDS_COLLECTOR = 116,
    IDS_RUNSTRINGS = 117,
    IDS_RUNSTRING = 118,
    IDS_MODULEID = 119,
    IDS_EXE = 120,
    IDS_PARAMS = 121,
    IDS_DISPLAYTITLE = 122,
    IDS_DISPLAYMESSAGE = 123,
    IDS_VUVEDID = 124,
    IDS_ENABLERUNSTRINGDISPLAY = 125,
};

}  // namespace comobjs
