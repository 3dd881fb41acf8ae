#include "tools/catalogue/text_checks.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "runstrings/text_values.h"
#include "support/value_codecs.h"
#include "tools/catalogue/catalogue_text.h"
#include "tools/catalogue/text_codec.h"

namespace catalogue {
namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsStoredLineBreak(char c) {
    std::string one(1, c);
    comobjs::UnescapeLineBreaks(one);
    return one[0] != c;
}

}  // namespace

std::string StoredText(const std::string& raw) {
    std::string text = raw;
    comobjs::UnescapeLineBreaks(text);
    return comobjs::StripRemarkAndBlanks(text.c_str());
}

bool HasRemark(const std::string& text) {
    // With a character after it, a text keeps its end unless a remark cuts it.
    const std::string probe = comobjs::StripRemarkAndBlanks((text + "\x01").c_str());
    return probe.empty() || probe.back() != '\x01';
}

LONG ReferenceNumber(const std::string& text) {
    if (text.empty() || text[0] != '@') return 0;
    return comobjs::ParseDecimalNumber(text.c_str() + 1);
}

bool LooksLikeReference(const std::string& text) {
    if (text.empty() || text[0] != '@') return false;
    size_t i = 1;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

bool EnclosedInQuotes(const std::string& value) {
    return value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
}

std::vector<std::string> SurvivalProblems(const std::string& narrow) {
    std::vector<std::string> problems;
    if (narrow.empty()) return problems;
    if (narrow.find('\0') != std::string::npos) problems.push_back("holds a NUL character, where a save ends the text");
    for (char c : narrow) {
        if (IsStoredLineBreak(c)) {
            problems.push_back("holds the character \xC2\xA4 or \xC2\xA6, which a load turns into a line break");
            break;
        }
    }
    if (HasRemark(narrow)) problems.push_back("holds a \";\" outside double quotes, where a load cuts the text off");
    const char first = narrow.front(), last = narrow.back();
    const bool lineBreakEnd = first == '\r' || first == '\n' || last == '\r' || last == '\n';
    if (!lineBreakEnd && TrimProfileBlanks(narrow) != narrow) {
        problems.push_back("has blanks at its start or end, which a load removes");
    }
    if (EnclosedInQuotes(narrow)) problems.push_back("is enclosed in quotes, which a load removes");
    return problems;
}

NumberReading ReadNumber(const std::string& raw) {
    NumberReading reading;
    int one = 1;
    comobjs::ParseNumberList(raw.c_str(), &reading.value, one);
    size_t i = 0;
    while (i < raw.size() && IsSpaceOrTab(raw[i])) ++i;
    size_t end = i;
    if (i + 1 < raw.size() && raw[i] == '0' && (raw[i + 1] == 'x' || raw[i + 1] == 'X')) {
        reading.hexadecimal = true;
        end = i + 2;
        size_t digits = 0;
        while (end < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[end]))) {
            ++digits;
            ++end;
        }
        reading.hexTooLong = digits > 8;
        reading.hasDigits = digits > 0;
    } else {
        if (end < raw.size() && (raw[end] == '+' || raw[end] == '-')) ++end;
        const size_t digitsStart = end;
        while (end < raw.size() && std::isdigit(static_cast<unsigned char>(raw[end]))) ++end;
        reading.hasDigits = end > digitsStart;
        if (reading.hasDigits) {
            size_t first = digitsStart;
            while (first + 1 < end && raw[first] == '0') ++first;
            const std::string digits = raw.substr(first, end - first);
            const bool negative = raw[i] == '-';
            reading.outOfRange = digits.size() > 10 ||
                                 (digits.size() == 10 && digits > (negative ? "2147483648" : "2147483647"));
        }
    }
    size_t rest = end;
    while (rest < raw.size() && IsSpaceOrTab(raw[rest])) ++rest;
    reading.trailingText = rest < raw.size() && raw[rest] != ';';
    return reading;
}

std::string Quoted(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string DescribeCharacter(const std::basic_string<OLECHAR>& character) {
    uint32_t code = character.empty() ? 0 : character[0];
    if (character.size() == 2) code = 0x10000 + ((code - 0xD800) << 10) + (character[1] - 0xDC00u);
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return std::string(text) + " " + Quoted(WideToUtf8(character));
}

}  // namespace catalogue
