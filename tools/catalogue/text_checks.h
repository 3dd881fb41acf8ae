// What the lint and import say about a text or a number: the ways a value can
// fail to come back the same after a save and a load, and how a number key's
// text reads. The rules themselves are the module's (runstrings/text_values.h,
// support/value_codecs.h); this only explains their outcome. Narrow texts.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace catalogue {

// Where other readers of the format cut: the module reads everything whole,
// but fixed-buffer readers keep this many bytes of a value, a section name,
// a text of the string list and a collection's name.
constexpr size_t kValueLimit = 1023;
constexpr size_t kSectionNameLimit = 127;
constexpr size_t kStringListTextLimit = 255;
constexpr size_t kCollectionNameLimit = 49;

// What a load makes of a raw value before any string-list lookup.
std::string StoredText(const std::string& raw);
// True when a load cuts a remark off `text`.
bool HasRemark(const std::string& text);

// n when `text` begins with "@" and the rest reads as a number other than 0
// (as a load reads it); 0 otherwise.
LONG ReferenceNumber(const std::string& text);
// True when `text` begins with "@" followed (after blanks) by an optional
// sign and a digit: meant as a reference even when the number is 0 or less.
bool LooksLikeReference(const std::string& text);

// Why an entry's text would not come back the same from a save and a load
// (empty when it would). References are not among them: see ReferenceNumber.
std::vector<std::string> SurvivalProblems(const std::string& narrow);

// True when the profile functions drop one pair of quotes around `value`
// (blanks around it already removed).
bool EnclosedInQuotes(const std::string& value);

// How the module reads a number key (`value`), and what in the text it
// ignores: `trailingText` is set when the number is followed by something
// that is neither blank nor a ";" remark.
struct NumberReading {
    LONG value = 0;
    bool hasDigits = false;
    bool hexadecimal = false;
    bool trailingText = false;
    bool hexTooLong = false;
    bool outOfRange = false;
};
NumberReading ReadNumber(const std::string& raw);

// A text for a message: quoted, line breaks and control bytes spelled out.
std::string Quoted(const std::string& utf8);
// One character (one or two UTF-16 units) for a message: U+2192 "→".
std::string DescribeCharacter(const std::basic_string<OLECHAR>& character);

}  // namespace catalogue
