// Narrow/wide conversion: the ANSI code page is Windows-1252 on both targets
// (Wine with LANG=C.UTF-8 included), and the size rules are the Windows ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

using platform_test::OleString;

// The Windows-1252 characters for 0x80..0x9F; the five undefined bytes map
// to the C1 controls of the same value.
const unsigned kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The tests below pass CP_ACP, so the bytes and characters they expect hold only while the ANSI
// code page is 1252.
TEST(CodePage, AnsiIs1252) { EXPECT_EQ(GetACP(), 1252u); }

TEST(CodePage, AllBytesRoundTrip) {
    char bytes[256];
    for (int k = 0; k < 256; ++k) bytes[k] = char(k);
    OLECHAR wide[256];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 256, wide, 256), 256);
    for (int k = 0; k < 256; ++k) {
        // Outside 0x80..0x9F a Windows-1252 byte has the same value as its character: 0xA0 gives
        // 0x00A0. Inside the range the table decides: 0x80 reads kHigh[0], the euro sign 0x20AC.
        unsigned expected = (k >= 0x80 && k <= 0x9F) ? kHigh[k - 0x80] : unsigned(k);
        EXPECT_EQ(unsigned(wide[k]), expected) << "byte " << k;
    }
    char back[256];
    // Starts as TRUE so that the check below passes only if the call itself writes FALSE. Even the
    // five undefined bytes must come back without the default character.
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 256, back, 256, nullptr, &usedDefault), 256);
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(std::memcmp(bytes, back, 256), 0);
}

TEST(CodePage, CharactersOutside1252BecomeTheDefault) {
    // 0x4E2D and 0x0416 have no byte in Windows-1252. With a length of -1 the terminator is
    // converted too, so four characters give a result of 5.
    const OLECHAR text[] = {'a', 0x4E2D, 'b', 0x0416, 0};
    char out[8] = {};
    BOOL usedDefault = FALSE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, &usedDefault), 5);
    EXPECT_STREQ(out, "a?b?");
    EXPECT_TRUE(usedDefault);
    // Cleared again, or the TRUE left by the first call would hide a second call that does not
    // report its replacement character.
    usedDefault = FALSE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, "*", &usedDefault), 5);
    EXPECT_STREQ(out, "a*b*");
    EXPECT_TRUE(usedDefault);
}

TEST(CodePage, MinusOneCountsTheTerminator) {
    OLECHAR wide[8];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(wide[3], 0);
    // An explicit length converts exactly that many characters and adds no terminator: 3 here,
    // against 4 for the same text with -1. A caller that passes a length must terminate the result
    // itself.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
    char narrow[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, OLESTR("abc"), -1, nullptr, 0, nullptr, nullptr), 4);
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, OLESTR("abc"), -1, narrow, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "abc");
}

TEST(CodePage, TooSmallBuffers) {
    OLECHAR wide[2];
    // The last error is cleared first so that a code left by an earlier call cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    char narrow[2];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, OLESTR("abc"), 3, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePage, BadArguments) {
    OLECHAR wide[4];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    // A source length of zero is an error, not an empty conversion. Callers with possibly empty
    // counted text have to handle that case before the call.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, Utf8RoundTrip) {
    // e-acute, euro sign, and a character outside the BMP (a surrogate pair).
    const char utf8[] = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const OLECHAR expected[] = {0x00E9, 0x20AC, 0xD83D, 0xDE00};
    OLECHAR wide[8];
    // The 2, 3 and 4 byte sequences make 9 bytes. They become 1 + 1 + 2 = 4 UTF-16 units, because
    // the last character needs a surrogate pair.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, 9, wide, 8), 4);
    EXPECT_EQ(OleString(wide, 4), OleString(expected, 4));
    char back[16];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 4, back, sizeof back, nullptr, nullptr), 9);
    EXPECT_EQ(std::string(back, 9), std::string(utf8, 9));
}

TEST(CodePage, InvalidUtf8) {
    // The literal is split because a hex escape takes all hex digits that follow: without the
    // break, "b" would become part of the escape.
    const char bad[] = "a\xFF" "b";
    OLECHAR wide[8];
    // Without flags the bad byte is replaced by U+FFFD and conversion goes on, so three bytes give
    // three units. With MB_ERR_INVALID_CHARS the same input fails as a whole.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, 3, wide, 8), 3);
    EXPECT_EQ(unsigned(wide[1]), 0xFFFDu);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
}

}  // namespace
