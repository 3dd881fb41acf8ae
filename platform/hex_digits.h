// Hexadecimal digits, as the stand-in reads them in GUID texts, in the
// registry file's escapes and bytes and in "&H" numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The value of one digit of either case; -1 for any other character.
constexpr int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return int(c - U'0');
    if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
    return -1;
}

// Reads exactly `digits` (at most 8) digits of `text` from *pos on and moves
// *pos past them; false where the text ends first or holds another character.
constexpr bool ReadHexDigits(std::u16string_view text, size_t* pos, int digits, uint32_t* value) {
    *value = 0;
    for (int k = 0; k < digits; ++k, ++*pos) {
        int d = *pos < text.size() ? HexDigitValue(text[*pos]) : -1;
        if (d < 0) return false;
        *value = (*value << 4) | uint32_t(d);
    }
    return true;
}

}  // namespace platform
