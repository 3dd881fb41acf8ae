// Simple one-to-one case mapping for the scripts that names and keys use in
// practice (Latin, Greek, Cyrillic, full-width Latin). Characters outside them
// compare as they are.
#pragma once

namespace complat {

// Maps one UTF-16 unit by range tests and fixed offsets, so the result is one unit and no table or
// locale is consulted; surrogate halves fall through unchanged. It is not an exact inverse of
// ToUpperSimple: U+0130 lowers to i, which uppers to plain I.
inline char16_t ToLowerSimple(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // 0xD7, the multiplication sign, sits among the capitals and has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return u'i';
        if (c == 0x178) return 0xFF;
        // Case pairs are neighbours in this block, but the capital is even in some stretches and
        // odd in others: 0x100 becomes 0x101, while 0x139 becomes 0x13A.
        bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenUpper && (c % 2 == 0)) return char16_t(c + 1);
        if (oddUpper && (c % 2 == 1)) return char16_t(c + 1);
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return char16_t(c + 32);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return char16_t(c + 37);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return char16_t(c + 63);
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
    return c;
}

inline char16_t ToUpperSimple(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    // The capital of this letter lies in the next block, out of reach of the offset of 32.
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131) return u'I';
        bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenUpper && (c % 2 == 1)) return char16_t(c - 1);
        if (oddUpper && (c % 2 == 0) && c != 0x138) return char16_t(c - 1);
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 32);
    // Final sigma shares its capital with ordinary sigma, so 0x3C2 and 0x3C3 match after
    // uppercasing; ToLowerSimple leaves them distinct.
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return char16_t(c - 37);
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return char16_t(c - 63);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 32);
    return c;
}

}  // namespace complat
