// Text values of the INI persistence: the stored form of a text property and
// its resolution into the object's text.
//
// Stored form: one line; the bytes 0xA4 and 0xA6 stand for carriage return and
// line feed; a ";" outside double quotes starts a remark ("" inside a value is
// a literal quote and opens or closes nothing); blanks (spaces, tabs) at either
// end do not count; a value "@n" with a number n other than 0 stands for text
// n of the INI file's string list (string_list_cache.h) when that text exists.
#pragma once

#include <string>
#include <string_view>

#include "platform/windows_api.h"
#include "support/narrow_text.h"

namespace comobjs {

// In place: 0xA4 becomes CR, 0xA6 becomes LF.
void UnescapeLineBreaks(char* text) noexcept;
void UnescapeLineBreaks(std::string& text) noexcept;
// In place: CR becomes 0xA4, LF becomes 0xA6, so that a text fits on one line.
void EscapeLineBreaks(char* text) noexcept;
void EscapeLineBreaks(std::string& text) noexcept;

// The value that stays of a raw text after the remark cut and the trimming of
// blanks (no reference is followed).
std::string StripRemarkAndBlanks(const char* raw);  // throws std::bad_alloc

// Resolves `raw` (already through UnescapeLineBreaks) and stores the result in
// *member as a new BSTR, releasing the text *member held; the result is
// never null on success, the empty text when nothing is left. A replacement
// from the string list is stored as it stands. `iniFile` (narrow, may be null
// or empty: then no reference is followed) names the file the value came from.
// S_OK, E_POINTER (null member) or E_OUTOFMEMORY (then *member is null).
HRESULT ResolveTextValue(const char* raw, BSTR* member, const char* iniFile) noexcept;
// The same for a value in its stored form: as UnescapeLineBreaks on a copy
// of `stored`, then ResolveTextValue.
HRESULT ResolveStoredTextValue(const char* stored, BSTR* member, const char* iniFile) noexcept;
// The same for the text up to the first NUL of `stored`, or all of it.
HRESULT ResolveStoredTextValue(std::string_view stored, BSTR* member, const char* iniFile) noexcept;

// The stored form of `count` wide characters appended to `out`: ToNarrow,
// then EscapeLineBreaks. Throws std::bad_alloc.
void AppendStoredText(const OLECHAR* text, size_t count, NarrowBuffer& out);

// Text n of `iniFile`'s string list, whole, into `text`: S_OK when it exists,
// S_FALSE and the empty text when not (n 0 or less, beyond the list).
HRESULT LookupIndirectString(LONG n, const char* iniFile, std::string& text) noexcept;

}  // namespace comobjs
