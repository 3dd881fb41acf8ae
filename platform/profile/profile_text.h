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
// The eight bytes of `word` with their ASCII capitals folded to small
// letters (other bytes as they are), without a branch.
inline uint64_t FoldWord(uint64_t word) noexcept {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    const uint64_t low7 = word & ~kHighs;
    const uint64_t fromA = low7 + kOnes * (0x80 - 'A');      // high bit: at least 'A'
    const uint64_t pastZ = low7 + kOnes * (0x80 - 'Z' - 1);  // high bit: past 'Z'
    const uint64_t capitals = fromA & ~pastZ & ~word & kHighs;
    return word | (capitals >> 2);  // 0x80 >> 2 is the case bit
}
// Names are compared a word at a time, inline: a read compares a few short
// names per line.
inline __attribute__((always_inline)) bool EqualsFolded(std::string_view a, std::string_view b) noexcept {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    const auto same = [](uint64_t x, uint64_t y) { return x == y || FoldWord(x) == FoldWord(y); };
    if (n >= 8) {
        uint64_t x, y;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::memcpy(&x, p + i, sizeof x);
            std::memcpy(&y, q + i, sizeof y);
            if (!same(x, y)) return false;
        }
        if (i == n) return true;
        // The last bytes as a word that overlaps the one before.
        std::memcpy(&x, p + n - 8, sizeof x);
        std::memcpy(&y, q + n - 8, sizeof y);
        return same(x, y);
    }
    if (n >= 4) {
        uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, p, sizeof x0);
        std::memcpy(&x1, p + n - 4, sizeof x1);
        std::memcpy(&y0, q, sizeof y0);
        std::memcpy(&y1, q + n - 4, sizeof y1);
        return same(x0 | uint64_t{x1} << 32, y0 | uint64_t{y1} << 32);
    }
    for (size_t i = 0; i < n; ++i)
        if (FoldAscii(p[i]) != FoldAscii(q[i])) return false;
    return true;
}
// A hash of the ASCII-folded text, equal for names that match.
uint32_t FoldedHash(std::string_view text) noexcept;

// Whether the text holds a CR or an LF. Inline and eight bytes at a time:
// writes check every name and value they are given, most a few dozen bytes.
// A word is looked at byte by byte only when it holds a byte below 0x0E
// (a tab, say), which names and values seldom do.
inline bool HasLineBreak(std::string_view text) noexcept {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    const char* p = text.data();
    const size_t n = text.size();
    const auto bytewise = [](const char* q, size_t k) {
        for (size_t i = 0; i < k; ++i) {
            const auto c = static_cast<unsigned char>(q[i]);
            if (static_cast<unsigned char>(c - '\n') <= '\r' - '\n' && (c == '\n' || c == '\r')) return true;
        }
        return false;
    };
    const auto suspect = [&](uint64_t word) { return ((word - kOnes * 0x0E) & ~word & kHighs) != 0; };
    const auto wordwise = [&](const char* q) {
        uint64_t word;
        std::memcpy(&word, q, sizeof word);
        return suspect(word) && bytewise(q, 8);
    };
    if (n < 8) {
        if (n < 4) return bytewise(p, n);
        // Two four-byte halves that may overlap.
        uint32_t head, tail;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        return suspect(head | uint64_t{tail} << 32) && bytewise(p, n);
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (wordwise(p + i)) return true;
    // The last bytes as a word that overlaps the one before.
    return i < n && wordwise(p + n - 8);
}

// Room for up to N string views, left unset until each is assigned: the
// few that a call uses cost nothing for the rest.
template <size_t N>
class ViewArray {
public:
    // Only views set before may be read.
    std::string_view* data() noexcept { return std::launder(reinterpret_cast<std::string_view*>(raw_)); }
    const std::string_view& operator[](size_t i) noexcept { return data()[i]; }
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
