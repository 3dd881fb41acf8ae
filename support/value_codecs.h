// Text forms of numbers and byte strings as they are stored in INI files:
// number lists ("12,-3,0x1f"), byte strings ("0x0aff00"), and a bounded copy
// of narrow text. Nothing here allocates, keeps state or fails: malformed
// text decodes to zeros or ends the decoding.
#pragma once

#include <cstddef>

#include "platform/windows_api.h"

namespace comobjs {

// 0 to 15 for "0"-"9", "A"-"F", "a"-"f"; 0 for every other character.
int HexDigitValue(char c) noexcept;

// Reads a number as the run-time atol does (leading white space, optional
// sign, decimal digits up to the first other character, 0 without digits).
// Values outside the 32-bit range saturate at the bounds of 32 bits.
LONG ParseDecimalNumber(const char* text) noexcept;

// After optional spaces and tabs, "0x"/"0X" and up to 8 hexadecimal digits:
// stores their 32 bits in *value (0 without digits) and returns the position
// after the digits. Anything else: returns `text` itself, *value unchanged.
const char* ParseHexNumber(const char* text, LONG* value) noexcept;

// Decodes a ","-separated list into at most `count` slots (in: slots, out:
// elements visited). Slots after an element that ends in "," are zeroed; after
// the last element without "," they keep their contents. A null text reads as
// the empty text.
void ParseNumberList(const char* text, LONG* values, int& count) noexcept;
// The one slot's value of ParseNumberList(text, values, count) with count 1;
// a few decimal digits, the usual value, read without the list's walk.
LONG ParseOneNumber(const char* text) noexcept;

// Decodes "0x" and two hexadecimal digits per byte into at most `count` bytes
// (in: capacity, out: bytes decoded). Without the prefix nothing is stored.
// When the text ends first, one uncounted zero byte follows the decoded ones.
void ParseHexBytes(const char* text, BYTE* bytes, int& count) noexcept;

// Decimal or "0x" + lowercase hexadecimal text of one value into `out`,
// which has room for 12 bytes; returns its length. Not terminated.
size_t FormatNumber(LONG value, bool hexadecimal, char* out) noexcept;
// The values joined by "," into `out`, which has room for 12 bytes per
// value; returns the length. Not terminated.
size_t FormatNumbers(const LONG* values, int count, bool hexadecimal, char* out) noexcept;

// Writes the values joined by ",", decimal or "0x" + lowercase hexadecimal.
// 12 bytes per value always suffice; a smaller buffer gets a cut, terminated
// text. A count of 0 writes the empty text.
void FormatNumberList(const LONG* values, int count, char* buffer, size_t size, bool hexadecimal) noexcept;

// Writes "0x" and two lowercase digits per byte (2 * count + 3 bytes suffice);
// no bytes (null) writes the empty text; a smaller buffer gets a cut text.
void FormatHexBytes(const BYTE* bytes, int count, char* buffer, size_t size) noexcept;

}  // namespace comobjs
