// Conversion between the objects' wide texts and the narrow text of INI
// files, section names and error descriptions. One code page for all of it:
// the thread's ANSI code page (Windows-1252 on the stand-in run time).
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace comobjs {

// Narrow form of `count` wide characters; characters without a narrow form become '?'.
std::string ToNarrow(const OLECHAR* text, size_t count);
// The same into `out`, whose storage is used again.
void ToNarrow(const OLECHAR* text, size_t count, std::string& out);
// Narrow form of a BSTR, whole (embedded NULs included); a null BSTR gives "".
std::string ToNarrow(BSTR text);
// Wide form of narrow text as a new BSTR; nullptr only when allocation fails.
BSTR ToWideBstr(const char* text, size_t count);
inline BSTR ToWideBstr(const std::string& text) { return ToWideBstr(text.data(), text.size()); }
std::u16string ToWide(const char* text, size_t count);

}  // namespace comobjs
