// The rules a load applies to a stored text (line-break bytes, remark,
// blanks, "@" references), and the ways a text can fail to come back the
// same after a save and a load. Narrow texts throughout.
#pragma once

#include <string>
#include <vector>

namespace catalogue {

constexpr unsigned char kStoredCarriageReturn = 0xA4;
constexpr unsigned char kStoredLineFeed = 0xA6;
// Where other readers of the format cut: the module reads everything whole,
// but fixed-buffer readers keep this many bytes of a value, a section name,
// a text of the string list and a collection's name.
constexpr size_t kValueLimit = 1023;
constexpr size_t kSectionNameLimit = 127;
constexpr size_t kStringListTextLimit = 255;
constexpr size_t kCollectionNameLimit = 49;

std::string UnescapeLineBreaks(std::string text);
std::string EscapeLineBreaks(std::string text);
// Position of the ";" that starts a remark, or npos.
size_t RemarkStart(const std::string& text);
std::string TrimSpacesAndTabs(const std::string& text);
// What a load makes of a raw value before any string-list lookup.
std::string StoredText(const std::string& raw);

// n when `text` begins with "@" and the rest reads as atoi does to a number
// other than 0; 0 otherwise.
long ReferenceNumber(const std::string& text);
// True when `text` begins with "@" followed (after blanks) by an optional
// sign and a digit: meant as a reference even when the number is 0 or less.
bool LooksLikeReference(const std::string& text);

// Why an entry's text would not come back the same from a save and a load
// (empty when it would). References are not among them: see ReferenceNumber.
std::vector<std::string> SurvivalProblems(const std::string& narrow);

// How the module reads a number key, and what in the text it ignores:
// `trailingText` is set when the number is followed by something that is
// neither blank nor a ";" remark.
struct NumberReading {
    long value = 0;
    bool hasDigits = false;
    bool trailingText = false;
    bool hexTooLong = false;
    bool outOfRange = false;
};
NumberReading ReadNumber(const std::string& raw);

// A text for a message: quoted, line breaks and control bytes spelled out.
std::string Quoted(const std::string& utf8);

}  // namespace catalogue
