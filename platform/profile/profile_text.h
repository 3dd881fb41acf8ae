// Text rules of INI files: blanks, quotes, ASCII case folding, and the
// conversions between narrow text (Windows-1252), UTF-8 and UTF-16LE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/windows_api.h"

namespace profile::detail {

// 0x09-0x0D, 0x1A (a DOS end-of-file mark) and 0x20.
bool IsBlank(char c) noexcept;
std::string_view TrimBlanks(std::string_view text) noexcept;
std::string_view TrimLeadingBlanks(std::string_view text) noexcept;
// Defaults lose trailing spaces only.
std::string_view TrimTrailingSpaces(std::string_view text) noexcept;
// Removes one pair of matching outer quotes (" or ') from text of 2 or more.
std::string_view StripOuterQuotes(std::string_view text) noexcept;

char FoldAscii(char c) noexcept;
std::string FoldAscii(std::string_view text);
bool EqualsFolded(std::string_view a, std::string_view b) noexcept;
// A hash of the ASCII-folded text (FNV-1a), equal for names that match.
uint32_t FoldedHash(std::string_view text) noexcept;
bool HasLineBreak(std::string_view text) noexcept;

// Windows-1252 bytes to UTF-8 and back; characters the code page lacks
// become '?' (two for one beyond the 16-bit range).
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);

// UTF-16LE code units to UTF-8 and back. Unpaired surrogates survive the
// round trip (they are carried as three-byte sequences), so a file read and
// written again keeps its bytes.
void AppendUtf16LeAsUtf8(std::string& out, const unsigned char* bytes, size_t units);
void AppendUtf8AsUtf16Le(std::string& out, std::string_view text);

}  // namespace profile::detail
