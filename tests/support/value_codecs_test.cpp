#include "support/value_codecs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace comobjs {
namespace {

constexpr LONG kUntouched = 0x5A5A5A5A;

TEST(HexDigitValue, MatchesDigitsOfBothCasesAndZeroForEverythingElse) {
    for (int c = 0; c < 256; ++c) {
        int expected = 0;
        if (c >= '0' && c <= '9') expected = c - '0';
        if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
        EXPECT_EQ(expected, HexDigitValue(static_cast<char>(c))) << "character " << c;
    }
}

struct DecimalCase {
    const char* text;
    LONG expected;
};

TEST(ParseDecimalNumber, ReadsAsAtolDoesAndSaturates) {
    const DecimalCase cases[] = {
        {"", 0},          {"12", 12},          {"  12", 12},      {"\t\n\v\f\r 3", 3}, {"12abc", 12},
        {"abc", 0},       {"-3", -3},          {"+7", 7},         {"-", 0},            {"+-2", 0},
        {"- 2", 0},       {"007", 7},          {"-0x10", 0},      {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},             {"2147483648", INT32_MAX},               {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX}, {"\xA0" "5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ParseDecimalNumber(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(0, ParseDecimalNumber(nullptr));
}

struct HexNumberCase {
    const char* text;
    bool isHex;
    LONG value;        // when isHex
    size_t consumed;   // when isHex: offset of the returned position
};

TEST(ParseHexNumber, ReadsPrefixAndAtMostEightDigits) {
    const HexNumberCase cases[] = {
        {"0x1F", true, 31, 4},
        {"0X1f", true, 31, 4},
        {" \t0x10", true, 16, 6},
        {"0x", true, 0, 2},
        {"0xZZ", true, 0, 2},
        {"0x1fz", true, 31, 4},
        {"0x123456789", true, 305419896, 10},
        {"0xFFFFFFFF", true, -1, 10},
        {"0x80000000", true, INT32_MIN, 10},
        {"0x0000000012", true, 0, 10},
        {"abc", false, 0, 0},
        {"  12", false, 0, 0},
        {"00x5", false, 0, 0},
        {"-0x10", false, 0, 0},
        {"\n0x10", false, 0, 0},  // only spaces and tabs are passed over
        {"x10", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        LONG value = kUntouched;
        const char* end = ParseHexNumber(c.text, &value);
        if (c.isHex) {
            EXPECT_EQ(c.value, value) << c.text;
            EXPECT_EQ(c.consumed, static_cast<size_t>(end - c.text)) << c.text;
        } else {
            // Not hexadecimal: the text's own start, not the position after blanks.
            EXPECT_EQ(c.text, end) << c.text;
            EXPECT_EQ(kUntouched, value) << c.text;
        }
    }
}

struct NumberListCase {
    const char* text;
    int slots;
    std::vector<LONG> expected;  // all slots, kUntouched where left alone
    int count;
};

TEST(ParseNumberList, FillsSlotsAsTheListSays) {
    const LONG U = kUntouched;
    const NumberListCase cases[] = {
        {"1,2,3", 5, {1, 2, 3, U, U}, 3},
        {"1,2,", 5, {1, 2, 0, 0, 0}, 2},
        {"", 3, {0, 0, 0}, 0},
        {"1,,3", 3, {1, 0, 3}, 3},
        {"1,2,3", 2, {1, 2}, 2},
        {"5", 0, {}, 0},
        {",", 3, {0, 0, 0}, 1},
        {",7", 3, {0, 7, U}, 2},
        {"0x1F,0X1f, 0x10,\t12", 4, {31, 31, 16, 12}, 4},
        {"12abc,abc,-3", 3, {12, 0, -3}, 3},
        {"0xFFFFFFFF,0x123456789", 2, {-1, 305419896}, 2},
        {"-0x10,00x5,0x,0xZZ", 4, {0, 0, 0, 0}, 4},
        {"7 junk 0x5,8", 2, {7, 8}, 2},
        {"1;2", 2, {1, U}, 1},  // only "," separates
        {"2147483648,-2147483649", 2, {INT32_MAX, INT32_MIN}, 2},
        // Code page 1252 (and the stand-in) has no double-byte characters.
        {"\x81,5", 2, {0, 5}, 2},
    };
    for (const auto& c : cases) {
        std::vector<LONG> values(c.expected.size(), kUntouched);
        int count = c.slots;
        ParseNumberList(c.text, values.data(), count);
        EXPECT_EQ(c.count, count) << '"' << c.text << '"';
        EXPECT_EQ(c.expected, values) << '"' << c.text << '"';
    }
}

// One number reads as the list's one slot does, on each side of the
// decimal shortcut: signs, "0x" with and without one, blanks, ten digits
// and more, saturation, what follows the digits.
TEST(ParseOneNumber, GivesTheListsOneSlot) {
    const char* const texts[] = {"", "0", "7", "07", "-7", "+7", "-", "+", "--1", "+-1", "123456789", "-123456789",
                                 "1234567890", "2147483647", "2147483648", "-2147483648", "-2147483649",
                                 "99999999999999", "0x1F", "0X1f", "-0x10", "+0x10", "0x", "0xFFFFFFFF", "0x123456789",
                                 " 5", "\t5", "\v5", "5 ", "5,6", ",5", "12abc", "1.5", "x", "\xA4" "1", "000000000012",
                                 "0000000001"};
    for (const char* text : texts) {
        LONG value = 0x5A5A;
        int count = 1;
        ParseNumberList(text, &value, count);
        EXPECT_EQ(value, comobjs::ParseOneNumber(text)) << "\"" << text << "\"";
    }
    LONG value = 0x5A5A;
    int count = 1;
    ParseNumberList(nullptr, &value, count);
    EXPECT_EQ(value, comobjs::ParseOneNumber(nullptr));
}

TEST(ParseNumberList, NullTextReadsAsEmpty) {
    LONG values[2] = {kUntouched, kUntouched};
    int count = 2;
    ParseNumberList(nullptr, values, count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, values[0]);
    EXPECT_EQ(0, values[1]);
}

TEST(ParseNumberList, NegativeOrNoSlotsTouchNothing) {
    LONG value = kUntouched;
    int count = -4;
    ParseNumberList("1,2", &value, count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(kUntouched, value);
    count = 3;
    ParseNumberList("1,2", nullptr, count);
    EXPECT_EQ(0, count);
}

struct HexBytesCase {
    const char* text;
    int capacity;
    std::vector<int> expected;  // the first bytes of an 8-byte array, -1 where left alone
    int count;
};

TEST(ParseHexBytes, DecodesPairsAndEndsWithAnUncountedZero) {
    const HexBytesCase cases[] = {
        {"0x0aff", 4, {0x0A, 0xFF, 0x00, -1}, 2},
        {"0xABC", 4, {0xAB, 0xC0, 0x00, -1}, 2},
        {"0x0aff", 2, {0x0A, 0xFF, -1}, 2},
        {"0x0aff00", 2, {0x0A, 0xFF, -1}, 2},
        {"ab", 4, {-1}, 0},
        {" 0xab", 4, {-1}, 0},
        {"", 4, {-1}, 0},
        {"0x", 1, {0x00, -1}, 0},
        {"0x", 0, {-1}, 0},
        {"0Xab", 4, {0xAB, 0x00, -1}, 1},
        {"0xzz12", 4, {0x00, 0x12, 0x00, -1}, 2},
        {"0xA", 1, {0xA0, -1}, 1},
        {"0x0g", 2, {0x00, 0x00, -1}, 1},
    };
    for (const auto& c : cases) {
        BYTE bytes[8];
        std::memset(bytes, 0xEE, sizeof bytes);
        int count = c.capacity;
        ParseHexBytes(c.text, bytes, count);
        EXPECT_EQ(c.count, count) << c.text;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            int expected = c.expected[i] < 0 ? 0xEE : c.expected[i];
            EXPECT_EQ(expected, bytes[i]) << c.text << " byte " << i;
        }
    }
}

struct FormatNumbersCase {
    std::vector<LONG> values;
    const char* decimal;
    const char* hexadecimal;
};

TEST(FormatNumberList, WritesDecimalAndLowercaseHexadecimal) {
    const FormatNumbersCase cases[] = {
        {{255, -2}, "255,-2", "0xff,0xfffffffe"},
        {{0}, "0", "0x0"},
        {{7, -1}, "7,-1", "0x7,0xffffffff"},
        {{INT32_MIN}, "-2147483648", "0x80000000"},
        {{INT32_MAX, 16, 1}, "2147483647,16,1", "0x7fffffff,0x10,0x1"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        for (bool hex : {false, true}) {
            char buffer[64];
            std::memset(buffer, 'Z', sizeof buffer);
            FormatNumberList(c.values.data(), static_cast<int>(c.values.size()), buffer, sizeof buffer, hex);
            EXPECT_STREQ(hex ? c.hexadecimal : c.decimal, buffer);
        }
    }
}

TEST(FormatNumberList, TwelveBytesPerValueHoldTheLongestElements) {
    for (bool hex : {false, true}) {
        const std::vector<LONG> values = {INT32_MIN, -1, INT32_MIN};
        std::vector<char> buffer(12 * values.size() + 4, 'Z');
        FormatNumberList(values.data(), 3, buffer.data(), 12 * values.size(), hex);
        EXPECT_STREQ(hex ? "0x80000000,0xffffffff,0x80000000" : "-2147483648,-1,-2147483648", buffer.data());
        for (size_t i = 12 * values.size(); i < buffer.size(); ++i) EXPECT_EQ('Z', buffer[i]);
    }
}

// Digit counts change at the powers of ten and sixteen: each side of them,
// and their negatives, against the run time's own formatting.
TEST(FormatNumber, AgreesWithTheRunTimeOnEverySideOfADigitMore) {
    std::vector<LONG> values = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (int64_t power = 1; power <= INT32_MAX; power *= 10)
        for (int64_t v : {power - 1, power, power + 1}) values.push_back(static_cast<LONG>(v));
    for (int shift = 0; shift < 32; shift += 4)
        for (uint32_t v : {(1u << shift) - 1u, 1u << shift, (1u << shift) + 1u}) values.push_back(static_cast<LONG>(v));
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i) values.push_back(static_cast<LONG>(0u - static_cast<uint32_t>(values[i])));
    for (LONG value : values) {
        char expected[2][16];
        std::snprintf(expected[0], sizeof expected[0], "%ld", static_cast<long>(value));
        std::snprintf(expected[1], sizeof expected[1], "0x%lx", static_cast<unsigned long>(static_cast<uint32_t>(value)));
        for (bool hex : {false, true}) {
            char out[16];
            std::memset(out, 'Z', sizeof out);
            const size_t length = FormatNumber(value, hex, out);
            EXPECT_EQ(expected[hex], std::string(out, length)) << value;
            EXPECT_EQ('Z', out[length]) << value;
        }
    }
    char joined[64];
    const LONG pair[] = {-10, 99};
    EXPECT_EQ("-10,99", std::string(joined, FormatNumbers(pair, 2, false, joined)));
    EXPECT_EQ("0xfffffff6,0x63", std::string(joined, FormatNumbers(pair, 2, true, joined)));
    EXPECT_EQ(0u, FormatNumbers(pair, 0, false, joined));
}

TEST(FormatNumberList, ShortBufferGetsCutTerminatedText) {
    const LONG values[] = {123456, 7};
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    FormatNumberList(values, 2, buffer, 5, false);
    EXPECT_STREQ("1234", buffer);
    EXPECT_EQ('Z', buffer[5]);
}

struct FormatBytesCase {
    std::vector<BYTE> bytes;
    const char* expected;
};

TEST(FormatHexBytes, WritesTwoLowercaseDigitsPerByte) {
    const FormatBytesCase cases[] = {
        {{0x00, 0x7F}, "0x007f"},
        {{0x0A, 0xFF, 0x00}, "0x0aff00"},
        {{0x05}, "0x05"},
        {{}, "0x"},
    };
    for (const auto& c : cases) {
        // 2 * count + 3 bytes suffice; nothing beyond them is touched.
        std::vector<char> buffer(2 * c.bytes.size() + 3 + 4, 'Z');
        static const BYTE none = 0;
        FormatHexBytes(c.bytes.empty() ? &none : c.bytes.data(), static_cast<int>(c.bytes.size()), buffer.data(),
                       2 * c.bytes.size() + 3);
        EXPECT_STREQ(c.expected, buffer.data());
        for (size_t i = 2 * c.bytes.size() + 3; i < buffer.size(); ++i) EXPECT_EQ('Z', buffer[i]);
    }
}

TEST(FormatHexBytes, NoBytesOrNoBuffer) {
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    FormatHexBytes(nullptr, 3, buffer, sizeof buffer);
    EXPECT_STREQ("", buffer);

    std::memset(buffer, 'Z', sizeof buffer);
    const BYTE bytes[] = {1, 2};
    FormatHexBytes(bytes, 2, buffer, 0);
    EXPECT_EQ('Z', buffer[0]);
    FormatHexBytes(bytes, 2, nullptr, 8);  // must not crash

    FormatHexBytes(bytes, 2, buffer, 5);
    EXPECT_STREQ("0x01", buffer);
}

}  // namespace
}  // namespace comobjs
