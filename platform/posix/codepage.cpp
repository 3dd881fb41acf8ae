// Narrow/wide conversion for the ANSI code page (Windows-1252) and UTF-8,
// with the argument and size rules of the Windows functions. Unlike Windows,
// characters outside Windows-1252 have no "best fit" form: they always become
// the default character.
#include <cstring>
#include <string>

#include "platform/posix/utf8.h"
#include "platform/posix/boundary.h"
#include "platform/windows_api.h"

namespace {

// 0x80..0x9F; the five bytes that Windows-1252 leaves undefined map to the
// C1 control with the same value, as Windows maps them.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Total over all 256 byte values: outside 0x80..0x9F the byte is its own code point, so decoding
// this page cannot fail.
char16_t From1252(unsigned char b) { return (b >= 0x80 && b <= 0x9F) ? kHigh1252[b - 0x80] : char16_t(b); }

// -1 when `c` has no Windows-1252 form.
int To1252(char16_t c) {
    // Latin-1 characters keep their value as a byte. U+0080..U+009F are left to the search,
    // because just the five that the table holds can be encoded: U+0081 gives 0x81, U+0080 gives
    // -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int k = 0; k < 32; ++k) {
        if (kHigh1252[k] == c) return 0x80 + k;
    }
    return -1;
}

enum class Page { Ansi, Utf8, Unknown };

// The OEM and thread pages are treated as the same Windows-1252 page, so a caller gets identical
// bytes for CP_ACP and CP_OEMCP.
Page PageOf(UINT codePage) {
    switch (codePage) {
        case CP_ACP: case CP_OEMCP: case CP_THREAD_ACP: case 1252: return Page::Ansi;
        case CP_UTF8: return Page::Utf8;
        default: return Page::Unknown;
    }
}

// Decodes UTF-8; each ill-formed part becomes one U+FFFD (the longest valid
// prefix of a sequence counts as one part), or fails with `strict`.
bool DecodeUtf8(const unsigned char* s, size_t n, bool strict, std::u16string* out) {
    size_t k = 0;
    while (k < n) {
        unsigned char b = s[k];
        if (b < 0x80) {
            out->push_back(b);
            ++k;
            continue;
        }
        size_t need;
        uint32_t cp;
        // Bounds for the second byte alone; later bytes use 0x80..0xBF. Narrowing them after E0
        // and F0 rejects overlong forms, and after F4 keeps the result at or below U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) { need = 1; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            need = 2; cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no encoded surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3; cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            if (strict) return false;
            out->push_back(0xFFFD);
            ++k;
            continue;
        }
        // On failure j is the number of bytes accepted so far, including the lead byte, so it is
        // at least 1 and the outer loop makes progress.
        size_t j = 1;
        bool ok = true;
        for (; j <= need; ++j) {
            if (k + j >= n) { ok = false; break; }
            unsigned char c = s[k + j];
            unsigned char first = j == 1 ? lo : 0x80, last = j == 1 ? hi : 0xBF;
            if (c < first || c > last) { ok = false; break; }
            // Six payload bits are added per trailing byte: E2 82 AC starts as 0x2, becomes 0x82,
            // then 0x20AC, the euro sign.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            if (strict) return false;
            out->push_back(0xFFFD);
            // Skips the accepted bytes but not the offending one, which is examined again as a
            // possible lead byte. E2 82 41 therefore gives U+FFFD followed by A.
            k += j;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper ten bits 0x3D give
            // D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out->push_back(char16_t(0xD800 + (cp >> 10)));
            out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(char16_t(cp));
        }
        k += need + 1;
    }
    return true;
}

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD, or fails with `strict`.
bool EncodeUtf8(const char16_t* s, size_t n, bool strict, std::string* out) {
    for (size_t k = 0; k < n; ++k) {
        uint32_t cp = s[k];
        // A high half counts as a pair only when a low half follows within n; the extra ++k then
        // consumes that low half. D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < n && s[k + 1] >= 0xDC00 && s[k + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[k + 1] - 0xDC00);
            ++k;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) return false;
            cp = 0xFFFD;
        }
        complat::AppendUtf8(out, cp);
    }
    return true;
}

// Returns 0, the failure result of both conversion functions, so a caller can set the error and
// leave in one statement.
INT Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

// Converts into a temporary string first and copies at the end, so the caller's buffer is
// untouched on every error path that Fail reports. With an explicit length no NUL is added, and
// NULs inside the input are converted like other bytes.
INT MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, INT cbMultiByte, LPWSTR lpWideCharStr,
                        INT cchWideChar) {
    return complat::GuardWin32(0, [&]() -> INT {
        Page page = PageOf(CodePage);
        if (page == Page::Unknown || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
            (cchWideChar > 0 && !lpWideCharStr) ||
            (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
            return Fail(ERROR_INVALID_PARAMETER);
        // -1: up to and including the terminating NUL.
        size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
        const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
        std::u16string wide;
        if (page == Page::Ansi) {
            // One byte gives one unit here. MB_ERR_INVALID_CHARS has no effect on this page, since
            // From1252 maps every byte.
            wide.resize(n);
            for (size_t k = 0; k < n; ++k) wide[k] = From1252(bytes[k]);
        } else if (!DecodeUtf8(bytes, n, (dwFlags & MB_ERR_INVALID_CHARS) != 0, &wide)) {
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
        // The count is returned as an INT, so a longer result could not be reported.
        if (wide.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
        // A zero capacity asks for the required size in units: "abc" with length -1 gives 4, the
        // NUL included.
        if (cchWideChar == 0) return INT(wide.size());
        if (wide.size() > size_t(cchWideChar)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(char16_t));
        return INT(wide.size());
    });
}

// Follows the same plan as MultiByteToWideChar: check, convert into a temporary, then report the
// size or copy. The difference is the default character, which exists for the ANSI page alone.
INT WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, INT cchWideChar, LPSTR lpMultiByteStr,
                        INT cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
    return complat::GuardWin32(0, [&]() -> INT {
        Page page = PageOf(CodePage);
        if (page == Page::Unknown || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
            (cbMultiByte > 0 && !lpMultiByteStr) ||
            (cbMultiByte > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
            return Fail(ERROR_INVALID_PARAMETER);
        // UTF-8 has no default character.
        if (page == Page::Utf8 && (lpDefaultChar || lpUsedDefaultChar)) return Fail(ERROR_INVALID_PARAMETER);
        size_t n = 0;
        if (cchWideChar == -1) {
            while (lpWideCharStr[n]) ++n;
            ++n;
        } else {
            n = size_t(cchWideChar);
        }
        std::string narrow;
        if (page == Page::Ansi) {
            // Only the first byte of the caller's default is used.
            char fallback = lpDefaultChar ? lpDefaultChar[0] : '?';
            bool usedDefault = false;
            narrow.resize(n);
            for (size_t k = 0; k < n; ++k) {
                // Works on single UTF-16 units, so a character stored as a surrogate pair yields
                // two default characters.
                int b = To1252(lpWideCharStr[k]);
                if (b < 0) {
                    usedDefault = true;
                    narrow[k] = fallback;
                } else {
                    narrow[k] = char(b);
                }
            }
            // Set before the size checks, so the flag is also valid after a size query or when the
            // buffer turns out too small.
            if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
        } else if (!EncodeUtf8(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, &narrow)) {
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
        if (narrow.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
        if (cbMultiByte == 0) return INT(narrow.size());
        if (narrow.size() > size_t(cbMultiByte)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(lpMultiByteStr, narrow.data(), narrow.size());
        return INT(narrow.size());
    });
}

// Agrees with PageOf, which treats CP_ACP and 1252 alike.
UINT GetACP() { return 1252; }
