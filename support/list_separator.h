// The separator search of number lists. On Windows it follows the run-time
// library's multibyte code page, so the second byte of a double-byte
// character is never taken for a ","; the stand-in run time uses the
// single-byte code page 1252, where every byte is a character of its own.
#pragma once

#include "platform/windows_api.h"

namespace comobjs {

// The first "," of `text` outside double-byte characters, or nullptr.
const char* FindListSeparator(const char* text) noexcept;

}  // namespace comobjs
