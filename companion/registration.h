// The companion's registry data as constants, from registration.inc.
#pragma once

namespace companion {

#define COMPANION_CLASS(progid, description, clsid)                 \
    inline constexpr char kProgId[] = progid;                       \
    inline constexpr char kVersionedProgId[] = progid ".1";         \
    inline constexpr wchar_t kVersionedProgIdW[] = L"" progid ".1"; \
    inline constexpr char kDescription[] = description;             \
    inline constexpr char kClsidText[] = clsid;
#define COMPANION_TYPELIB(libid, name, iid, interface_name) inline constexpr char kTypeLibText[] = libid;
#include "companion/registration.inc"
#undef COMPANION_CLASS
#undef COMPANION_TYPELIB

}  // namespace companion
