// Narrow and wide text: the ASCII run converted in blocks must give what the
// code page's own conversion of the whole text gives, wherever the first
// other character falls (before, inside or after a block, at either end).
#include "support/narrow_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace comobjs {
namespace {

using WideString = std::basic_string<OLECHAR>;

// Lengths around one, two and three blocks, and positions of the first
// character outside ASCII (kNone: none) in them.
constexpr size_t kNone = static_cast<size_t>(-1);
const size_t kLengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100};
const size_t kPositions[] = {kNone, 0, 1, 7, 14, 15, 16, 17, 30, 31, 32, 33, 47, 48};

std::string AsciiText(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(0x20 + (i * 7) % 0x60);  // 0x20-0x7f
    return text;
}

WideString CodePageWide(const std::string& text) {
    const int n = static_cast<int>(text.size());
    WideString wide(text.size(), COMOBJS_W('\0'));
    const int got = MultiByteToWideChar(CP_ACP, 0, text.data(), n, reinterpret_cast<LPWSTR>(&wide[0]), n);
    wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return wide;
}

std::string CodePageNarrow(const WideString& text) {
    const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
    const int n = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, n, nullptr, 0, nullptr, nullptr);
    std::string narrow(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0) WideCharToMultiByte(CP_ACP, 0, wide, n, &narrow[0], needed, nullptr, nullptr);
    return narrow;
}

WideString Wide(BSTR text) { return WideString(text, text + SysStringLen(text)); }

TEST(ToWideBstr, GivesTheCodePagesConversionWhereverASCIIEnds) {
    const char kOthers[] = {'\x80', '\xA4', '\xE9', '\xFF'};
    for (size_t length : kLengths) {
        for (size_t at : kPositions) {
            if (at != kNone && at >= length) continue;
            for (char other : kOthers) {
                std::string text = AsciiText(length);
                if (at != kNone) text[at] = other;
                BSTR wide = ToWideBstr(text);
                ASSERT_NE(nullptr, wide);
                EXPECT_EQ(CodePageWide(text), Wide(wide)) << "length " << length << ", other byte at " << at;
                SysFreeString(wide);
                if (at == kNone) break;
            }
        }
    }
    BSTR empty = ToWideBstr(std::string());
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, SysStringLen(empty));
    SysFreeString(empty);
}

TEST(ToNarrow, GivesTheCodePagesConversionWhereverASCIIEnds) {
    // The last ASCII character, the first others, one without a narrow form
    // in single-byte code pages, and ones whose low byte is a line break.
    const OLECHAR kOthers[] = {0x80, 0xE9, 0x20AC, 0x4E2D, 0x010D, 0x010A};
    for (size_t length : kLengths) {
        for (size_t at : kPositions) {
            if (at != kNone && at >= length) continue;
            for (OLECHAR other : kOthers) {
                const std::string ascii = AsciiText(length);
                WideString text(ascii.begin(), ascii.end());
                if (at != kNone) text[at] = other;
                const std::string expected = CodePageNarrow(text);
                EXPECT_EQ(expected, ToNarrow(text.data(), text.size())) << "length " << length << ", at " << at;
                NarrowBuffer buffer;
                buffer.Append("x", 1);
                buffer.AppendNarrow(text.data(), text.size());
                EXPECT_EQ("x" + expected, std::string(buffer.data(), buffer.size())) << "length " << length;
                if (at == kNone) break;
            }
        }
    }
    EXPECT_EQ(std::string(1, '\x7F'), ToNarrow(COMOBJS_W("\x7F"), 1));
    EXPECT_EQ("", ToNarrow(nullptr, 3));
    EXPECT_EQ("", ToNarrow(static_cast<BSTR>(nullptr)));
}

// The block copies convert ASCII only, and never past the first other
// character; they may stop before it.
TEST(AsciiBlocks, ConvertNothingButTheASCIIAtTheStart) {
    for (size_t length : kLengths) {
        for (size_t at : kPositions) {
            if (at != kNone && at >= length) continue;
            std::string narrow = AsciiText(length);
            if (at != kNone) narrow[at] = '\xE9';
            WideString wide(narrow.begin(), narrow.end());
            if (at != kNone) wide[at] = 0x0141;  // its low byte is ASCII
            const size_t ascii = at == kNone ? length : at;
            WideString widened(length, COMOBJS_W('-'));
            const size_t w = WidenAsciiBlocks(narrow.data(), length, &widened[0]);
            std::string narrowed(length, '-');
            const size_t n = NarrowAsciiBlocks(wide.data(), length, &narrowed[0]);
            ASSERT_LE(w, ascii) << "length " << length << ", other at " << at;
            ASSERT_LE(n, ascii) << "length " << length << ", other at " << at;
            EXPECT_EQ(WideString(wide, 0, w), widened.substr(0, w)) << "length " << length << ", at " << at;
            EXPECT_EQ(narrow.substr(0, n), narrowed.substr(0, n)) << "length " << length << ", at " << at;
            // A text shorter than a block goes one by one, and, where the
            // blocks run, a longer one at once.
            bool whole = at == kNone && length < 16;
#if defined(__SSE2__)
            whole = at == kNone;
#endif
            if (whole) {
                EXPECT_EQ(length, w);
                EXPECT_EQ(length, n);
            }
        }
    }
}

TEST(CopyWhile, StopsAtTheFirstStoppingCharacterAndMapsTheOthers) {
    const auto stops = [](char c) noexcept { return c == '!'; };
    const auto upper = [](char c) noexcept { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    for (size_t length = 0; length <= 50; ++length) {
        for (size_t at = 0; at <= length; ++at) {  // at == length: nothing stops
            std::string text(length, 'a');
            if (at < length) text[at] = '!';
            if (at + 5 < length) text[at + 5] = '!';  // a later stop changes nothing
            std::string out(length, '-');
            EXPECT_EQ(at, CopyWhile(text.data(), length, &out[0], upper, stops)) << length << " " << at;
            EXPECT_EQ(std::string(at, 'A'), out.substr(0, at)) << length << " " << at;
        }
    }
}

TEST(NarrowBuffer, GrowsBeyondItsOwnStorageKeepingWhatItHolds) {
    NarrowBuffer buffer;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        const std::string piece = std::to_string(i) + ";";
        buffer.Append(piece.data(), piece.size());
        buffer.Append('\0');
        expected += piece;
        expected += '\0';
    }
    const WideString wide(2000, COMOBJS_W('w'));
    buffer.AppendNarrow(wide.data(), wide.size());
    expected += std::string(2000, 'w');
    char* room = buffer.Reserve(4);
    room[0] = 'e';
    room[1] = 'n';
    buffer.Commit(2);
    expected += "en";
    EXPECT_EQ(expected, std::string(buffer.data(), buffer.size()));
    buffer.Clear();
    EXPECT_EQ(0u, buffer.size());
}

}  // namespace
}  // namespace comobjs
