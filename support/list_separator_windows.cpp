/*
 * Finds the first comma through _mbschr, whose unsigned char pointers need the casts.
 */
#include "support/list_separator.h"

#include <mbstring.h>

namespace comobjs {

const char* FindListSeparator(const char* text) noexcept {
    return reinterpret_cast<const char*>(_mbschr(reinterpret_cast<const unsigned char*>(text), ','));
}

}  // namespace comobjs
