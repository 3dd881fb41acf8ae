/*
 * Finds the first comma byte by byte; null is not accepted.
 */
#include "support/list_separator.h"

#include <cstring>

namespace comobjs {

const char* FindListSeparator(const char* text) noexcept { return std::strchr(text, ','); }

}  // namespace comobjs
