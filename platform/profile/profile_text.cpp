#include "platform/profile/profile_text.h"

#include <cstdint>
#include <cstring>

#include "platform/windows_api.h"

namespace profile::detail {

namespace {

// Windows-1252 bytes 0x80-0x9F; the five bytes the code page leaves open
// map to the C1 controls of the same value, as Windows converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Picks the shortest form for the code point: 0x20AC falls in the three-byte range and becomes E2
// 82 AC. Values above 0x10FFFF are not checked for, so callers must not pass them.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i], advancing i; malformed input gives
// U+FFFD for its first byte. Surrogate code points are accepted (see header).
uint32_t NextCodePoint(std::string_view text, size_t& i) noexcept {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t extra;
    uint32_t cp;
    // The smallest code point that needs this length; anything below it was written with too many
    // bytes.
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // i + extra is the index of the last byte needed. For E2 82 at the end of the text only the
    // lead is consumed here; the 82 then fails as a lead on the next call, so two replacements
    // come out.
    if (i + extra >= text.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Steps over the lead only, so the byte that broke the sequence is read again: E2 41
            // 42 gives U+FFFD, then A and B.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // C0 80 would decode to 0, below its minimum of 0x80, and is refused; so is F4 90 80 80, which
    // lies past the last code point.
    if (cp < minimum || cp > 0x10FFFF) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

}  // namespace

std::string_view TrimTrailingSpaces(std::string_view text) noexcept {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

std::string FoldAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

// A byte at a time, folded; mixed once more at the end so that the low
// bits (which pick a slot) depend on every byte.
namespace {

// Eight bytes with the ASCII capitals among them made small, all at once:
// the high bit of each byte of `above` and `beyond` says whether that byte
// (without its own high bit, so that no sum carries into the next) is at
// least 'A' and beyond 'Z'; bytes from 0x80 on stay as they are.
inline uint64_t FoldAsciiWord(uint64_t word) noexcept {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t low = word & (0x7F * kOnes);
    const uint64_t above = low + (0x80 - 'A') * kOnes;
    const uint64_t beyond = low + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t capitals = above & ~beyond & ~word & (0x80 * kOnes);
    return word | capitals >> 2;  // 0x80 >> 2: the 0x20 that makes a capital small
}

}  // namespace

// Eight bytes at a time: a 32-bit build computes a 64-bit product per word,
// not per byte.
uint32_t FoldedHash(std::string_view text) noexcept {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    uint64_t h = 0xCBF29CE484222325u ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ FoldAsciiWord(word)) * kMultiplier;
        h ^= h >> 32;
    }
    if (n > 0) {
        uint64_t word = 0;
        for (size_t i = 0; i < n; ++i) word |= uint64_t{p[i]} << (8 * i);
        h = (h ^ FoldAsciiWord(word)) * kMultiplier;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0xA0 up equal their code points, so only 0x80-0x9F need the table. Its
        // entries are all different, which lets Utf8ToCp1252 turn each byte back into itself.
        AppendUtf8(out, (u >= 0x80 && u < 0xA0) ? kCp1252High[u - 0x80] : u);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodePoint(text, i);
        // 0x80-0x9F is left to the table search: U+0081 has an entry and becomes byte 0x81, while
        // U+0080 has none and becomes '?'.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        if (cp >= 0x10000) {
            out += "??";  // one per UTF-16 unit, as the system converts them
            continue;
        }
        char mapped = '?';
        for (unsigned k = 0; k < 32; ++k) {
            if (kCp1252High[k] == cp) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

// units counts 16-bit units, so bytes must hold twice as many. They are read one byte at a time,
// which needs no alignment.
void AppendUtf16LeAsUtf8(std::string& out, const unsigned char* bytes, size_t units) {
    const auto unit = [&](size_t k) { return static_cast<uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
    for (size_t k = 0; k < units; ++k) {
        const uint32_t u = unit(k);
        // A high half joins only with a low half right after it. Otherwise it is written alone,
        // and the next unit gets its own turn.
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < units) {
            const uint32_t low = unit(k + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        AppendUtf8(out, u);
    }
}

void AppendUtf8AsUtf16Le(std::string& out, std::string_view text) {
    const auto put = [&](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodePoint(text, i);
        if (cp >= 0x10000) {
            // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D
            // and lower ten bits 0x200 give DE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            // A surrogate carried as three bytes comes out here as the single unit it was; a
            // malformed byte comes out as FFFD, so its value is lost.
            put(cp);
        }
    }
}

}  // namespace profile::detail
