// Text rules of INI files: blanks, quotes, ASCII case folding, and the
// conversions between narrow text (Windows-1252), UTF-8 and UTF-16LE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/windows_api.h"

namespace profile::detail {

// 0x09-0x0D, 0x1A (a DOS end-of-file mark) and 0x20.
// The blanks the profile functions drop: 0x09-0x0D, 0x1A, 0x20.
inline bool IsBlank(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x09 && u <= 0x0D) || u == 0x1A || u == 0x20;
}
inline std::string_view TrimLeadingBlanks(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.substr(i);
}
inline std::string_view TrimBlanks(std::string_view text) noexcept {
    text = TrimLeadingBlanks(text);
    size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return text.substr(0, n);
}

// Defaults lose trailing spaces only.
std::string_view TrimTrailingSpaces(std::string_view text) noexcept;
// Removes one pair of matching outer quotes (" or ') from text of 2 or more.
inline std::string_view StripOuterQuotes(std::string_view text) noexcept {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

inline char FoldAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string FoldAscii(std::string_view text);
inline bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    // Names are usually spelled alike; the folded comparison is for the rest.
    if (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}
// A hash of the ASCII-folded text (FNV-1a), equal for names that match.
uint32_t FoldedHash(std::string_view text) noexcept;

// Whether the text holds a CR or an LF. Inline and eight bytes at a time:
// writes check every name and value they are given, most a few dozen bytes.
inline bool HasLineBreak(std::string_view text) noexcept {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    // The high bit of each byte of v that is zero, and of no other byte.
    const auto zeroBytes = [](uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };
    const auto breaks = [&](const char* p) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return (zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'))) != 0;
    };
    const char* p = text.data();
    const size_t n = text.size();
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] == '\n' || p[i] == '\r') return true;
        return false;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (breaks(p + i)) return true;
    // The last bytes as one more word that overlaps the one before.
    return i < n && breaks(p + n - 8);
}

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
