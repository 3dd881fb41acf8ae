// Text rules of INI files: blanks, quotes, ASCII case folding, and the
// conversions between narrow text (Windows-1252), UTF-8 and UTF-16LE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/windows_api.h"

namespace profile::detail {

// 0x09-0x0D, 0x1A (a DOS end-of-file mark) and 0x20.
// The blanks the profile functions drop: 0x09-0x0D, 0x1A, 0x20.
inline bool IsBlank(char c) noexcept {
    constexpr uint64_t kBlanks = 0x3E00u | uint64_t{1} << 0x1A | uint64_t{1} << 0x20;
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 && ((kBlanks >> u) & 1);
}
inline std::string_view TrimLeadingBlanks(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return std::string_view(text.data() + i, text.size() - i);
}
inline __attribute__((always_inline)) std::string_view TrimBlanks(std::string_view text) noexcept {
    const char* p = text.data();
    size_t n = text.size();
    while (n > 0 && IsBlank(*p)) ++p, --n;
    while (n > 0 && IsBlank(p[n - 1])) --n;
    return std::string_view(p, n);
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
// Names are compared inline: a read compares a few short names per line.
// Names spelt alike, the usual case, are told by whole words, the rest
// character by character.
inline __attribute__((always_inline)) bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* const p = a.data();
    const char* const q = b.data();
    const auto differ = [&](size_t at, auto word) {
        decltype(word) x, y;
        std::memcpy(&x, p + at, sizeof x);
        std::memcpy(&y, q + at, sizeof y);
        return x != y;
    };
    if (n >= 8) {
        bool alike = true;
        for (size_t i = 0; alike && i + 8 <= n; i += 8) alike = !differ(i, uint64_t{});
        if (alike && !differ(n - 8, uint64_t{})) return true;
    } else if (n >= 4 && !differ(0, uint32_t{}) && !differ(n - 4, uint32_t{})) {
        return true;
    }
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i] && FoldAscii(p[i]) != FoldAscii(q[i])) return false;
    return true;
}
// Whether the zero-ended `text` is `known` (which holds no zero byte), read
// no further than where they differ: the check that a call names the same
// file as the one before, inline, where the C library's strlen and memcmp
// are byte loops behind a call (Wine).
inline bool IsSameText(std::string_view known, const char* text) noexcept {
    for (size_t i = 0; i < known.size(); ++i)
        if (text[i] != known[i]) return false;
    return text[known.size()] == '\0';
}
// A hash of the ASCII-folded text, equal for names that match.
uint32_t FoldedHash(std::string_view text) noexcept;

// Whether the text holds a CR or an LF.
inline bool HasLineBreak(std::string_view text) noexcept {
    for (const char c : text)
        if (c == '\n' || c == '\r') return true;
    return false;
}

// Room for up to N string views, left unset until each is assigned: the
// few that a call uses cost nothing for the rest.
template <size_t N>
class ViewArray {
public:
    // Only views set before may be read.
    std::string_view* data() noexcept { return std::launder(reinterpret_cast<std::string_view*>(raw_)); }
    const std::string_view* data() const noexcept {
        return std::launder(reinterpret_cast<const std::string_view*>(raw_));
    }
    const std::string_view& operator[](size_t i) const noexcept { return data()[i]; }
    void Set(size_t i, std::string_view view) noexcept { new (raw_ + i * sizeof(std::string_view)) std::string_view(view); }

private:
    alignas(std::string_view) unsigned char raw_[N * sizeof(std::string_view)];
};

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
