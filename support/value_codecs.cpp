/*
 * Converts numbers and byte strings to and from decimal and "0x" text. Both list formatters build
 * on FormatNumber; FormatNumberList cuts the text at the buffer's size and terminates it, while
 * FormatNumbers does neither. ParseNumberList tries ParseHexNumber on each element and falls back
 * to ParseDecimalNumber, and ParseOneNumber takes a shorter way for plain decimals. Nothing here
 * reports an error: text that is no number reads as 0.
 */
#include "support/value_codecs.h"

#include <cstdint>
#include <cstring>

#include "support/list_separator.h"

namespace comobjs {
namespace {

bool IsHexDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// White space as the C locale's isspace sees it; bytes above 0x7f never are.
bool IsCSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char kLowerHexDigits[] = "0123456789abcdef";

// Appends `text` to the buffer at `used`, keeping room for the terminator.
void AppendBounded(char* buffer, size_t size, size_t& used, const char* text, size_t length) noexcept {
    // Text that does not fit is cut, possibly inside a number: with size 8 and used 5, two
    // characters are copied and the last byte holds the terminator.
    if (used + 1 >= size) return;
    size_t room = size - 1 - used;
    size_t n = length < room ? length : room;
    std::memcpy(buffer + used, text, n);
    used += n;
    buffer[used] = '\0';
}

}  // namespace

// Writes no terminator; `out` needs room for 11 characters, the length of -2147483648.
size_t FormatNumber(LONG value, bool hexadecimal, char* out) noexcept {
    // The number of digits first, then the digits from the last one back.
    if (hexadecimal) {
        uint32_t bits = static_cast<uint32_t>(value);
        // Starting at 1 makes 0 come out as "0x0", and stopping at 8 keeps the shift below the 32
        // bits of the operand.
        size_t digits = 1;
        while (digits < 8 && (bits >> (4 * digits)) != 0) ++digits;
        out[0] = '0';
        out[1] = 'x';
        for (size_t d = digits; d > 0; --d, bits >>= 4) out[1 + d] = kLowerHexDigits[bits & 0xF];
        return 2 + digits;
    }
    static const uint32_t kPowersOfTen[] = {1u,      10u,      100u,      1000u,      10000u,
                                            100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    // Work on the magnitude as unsigned so that -2147483648 needs no special case.
    uint32_t magnitude = static_cast<uint32_t>(value);
    size_t length = 0;
    if (value < 0) {
        magnitude = 0u - magnitude;
        out[length++] = '-';
    }
    size_t digits = 1;
    while (digits < 10 && magnitude >= kPowersOfTen[digits]) ++digits;
    length += digits;
    // For -305, length is 4 and digits is 3: '5', '0' and '3' go to positions 3, 2 and 1, and the
    // sign at 0 stays.
    for (size_t at = length; at > length - digits; magnitude /= 10) out[--at] = static_cast<char>('0' + magnitude % 10);
    return length;
}

// The caller must provide up to 12 * count - 1 characters, as no bound is checked.
size_t FormatNumbers(const LONG* values, int count, bool hexadecimal, char* out) noexcept {
    size_t length = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out[length++] = ',';
        length += FormatNumber(values[i], hexadecimal, out + length);
    }
    return length;
}

int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Other characters count as 0, so a caller that must stop at them tests IsHexDigit first.
    return 0;
}

LONG ParseDecimalNumber(const char* text) noexcept {
    if (!text) return 0;
    const char* p = text;
    while (IsCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulate one step beyond LONG's range, then saturate.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : static_cast<int64_t>(INT32_MAX);
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Growth stops beyond the limit, so a long run of digits cannot overflow 64 bits:
        // "99999999999" stays at 9999999999 after ten digits and ends as 2147483647.
        if (magnitude <= limit) magnitude = magnitude * 10 + (*p - '0');
    }
    if (magnitude > limit) magnitude = limit;
    return static_cast<LONG>(negative ? -magnitude : magnitude);
}

const char* ParseHexNumber(const char* text, LONG* value) noexcept {
    if (!text) return text;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // Getting `text` itself back tells the caller that no hexadecimal number starts here; *value
    // is then untouched.
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return text;
    p += 2;
    uint32_t bits = 0;
    // Eight digits fill the 32 bits, so "0xffffffff" reads as -1 and a ninth digit is left unread.
    for (int digits = 0; digits < 8 && IsHexDigit(*p); ++digits, ++p) {
        bits = bits * 16 + static_cast<uint32_t>(HexDigitValue(*p));
    }
    if (value) *value = static_cast<LONG>(bits);
    return p;
}

// `count` goes in as the capacity and comes out as the number of elements read. An empty element
// between two commas reads as 0 and is counted.
void ParseNumberList(const char* text, LONG* values, int& count) noexcept {
    const int capacity = values ? count : 0;
    count = 0;
    if (!text) text = "";
    const char* position = text;
    for (int slot = 0; slot < capacity; ++slot) {
        // Slots after a final comma become 0 but are not counted: "1," with four slots gives count
        // 1 and three zeros.
        if (*position == '\0') {
            values[slot] = 0;
            continue;
        }
        if (ParseHexNumber(position, &values[slot]) == position) values[slot] = ParseDecimalNumber(position);
        ++count;
        // After the last slot the rest of the text is of no use.
        if (slot + 1 == capacity) break;
        const char* separator = FindListSeparator(position);
        // Without another separator the remaining slots keep what they held.
        if (!separator) break;
        position = separator + 1;
    }
}

LONG ParseOneNumber(const char* text) noexcept {
    // A sign and up to nine digits, not "0x" at the start: the decimal
    // reading, which cannot reach the saturation. Anything else goes the
    // list's way.
    if (text) {
        const char* p = text;
        const bool negative = *p == '-';
        if (negative || *p == '+') ++p;
        // A signed "0x" may pass, because the list's way also reads "-0x10" as decimal 0.
        if (*p >= '0' && *p <= '9' && !(p == text && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
            LONG magnitude = 0;
            for (int digits = 0; digits < 9 && *p >= '0' && *p <= '9'; ++digits, ++p) magnitude = magnitude * 10 + (*p - '0');
            // A tenth digit could leave LONG's range, so such text falls through to the saturating
            // parser.
            if (*p < '0' || *p > '9') return negative ? -magnitude : magnitude;
        }
    }
    LONG value = 0;
    int count = 1;
    ParseNumberList(text, &value, count);
    return value;
}

void ParseHexBytes(const char* text, BYTE* bytes, int& count) noexcept {
    const int capacity = bytes ? count : 0;
    count = 0;
    if (!text || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return;
    const char* p = text + 2;
    while (*p != '\0') {
        if (count >= capacity) return;
        // An odd last digit is the high digit of a byte whose low digit is 0.
        int low = p[1] != '\0' ? HexDigitValue(p[1]) : 0;
        // "0x1A2" gives the bytes 0x1A and 0x20.
        bytes[count++] = static_cast<BYTE>(HexDigitValue(p[0]) * 16 + low);
        p += p[1] != '\0' ? 2 : 1;
    }
    // Where room is left, a zero byte follows the data without being counted.
    if (count < capacity) bytes[count] = 0;
}

void FormatNumberList(const LONG* values, int count, char* buffer, size_t size, bool hexadecimal) noexcept {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (!values) return;
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        char element[16];
        size_t length = FormatNumber(values[i], hexadecimal, element);
        if (i + 1 < count) element[length++] = ',';
        AppendBounded(buffer, size, used, element, length);
    }
}

void FormatHexBytes(const BYTE* bytes, int count, char* buffer, size_t size) noexcept {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (!bytes) return;
    size_t used = 0;
    AppendBounded(buffer, size, used, "0x", 2);
    for (int i = 0; i < count; ++i) {
        // The high digit comes first, as ParseHexBytes expects. The whole text takes 2 * count + 3
        // bytes; a smaller buffer may end in half a pair.
        const char pair[2] = {kLowerHexDigits[bytes[i] >> 4], kLowerHexDigits[bytes[i] & 0xF]};
        AppendBounded(buffer, size, used, pair, 2);
    }
}

}  // namespace comobjs
