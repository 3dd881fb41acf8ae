// The string table as the stand-in run time finds it in a module: an
// exported object named PlatformStringTable (LoadStringW looks it up).
#include "platform/windows_api.h"

namespace {

#define COMOBJS_STRING(name, id, text) id,
const UINT kIds[] = {
#include "resources/string_table.inc"
};
#undef COMOBJS_STRING

#define COMOBJS_STRING(name, id, text) u"" text,
const char16_t* const kTexts[] = {
#include "resources/string_table.inc"
};
#undef COMOBJS_STRING

}  // namespace

extern "C" COMOBJS_EXPORT const struct PlatformStringTable PlatformStringTable = {
    static_cast<UINT>(sizeof(kIds) / sizeof(kIds[0])), kIds, kTexts};
