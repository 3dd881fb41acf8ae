#include "tools/catalogue/text_rules.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace catalogue {
namespace {

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Bytes the profile functions drop at either end of a value.
bool IsProfileBlank(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x1A; }

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

}  // namespace

std::string UnescapeLineBreaks(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) == kStoredCarriageReturn) c = '\r';
        else if (static_cast<unsigned char>(c) == kStoredLineFeed) c = '\n';
    }
    return text;
}

std::string EscapeLineBreaks(std::string text) {
    for (char& c : text) {
        if (c == '\r') c = static_cast<char>(kStoredCarriageReturn);
        else if (c == '\n') c = static_cast<char>(kStoredLineFeed);
    }
    return text;
}

size_t RemarkStart(const std::string& text) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                continue;
            }
            quoted = !quoted;
        } else if (text[i] == ';' && !quoted) {
            return i;
        }
    }
    return std::string::npos;
}

std::string TrimSpacesAndTabs(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpaceOrTab(text[begin])) ++begin;
    while (end > begin && IsSpaceOrTab(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string StoredText(const std::string& raw) {
    std::string text = UnescapeLineBreaks(raw);
    const size_t remark = RemarkStart(text);
    if (remark != std::string::npos) text.resize(remark);
    return TrimSpacesAndTabs(text);
}

long ReferenceNumber(const std::string& text) {
    if (text.empty() || text[0] != '@') return 0;
    return std::atoi(text.c_str() + 1);
}

bool LooksLikeReference(const std::string& text) {
    if (text.empty() || text[0] != '@') return false;
    size_t i = 1;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

std::vector<std::string> SurvivalProblems(const std::string& narrow) {
    std::vector<std::string> problems;
    if (narrow.empty()) return problems;
    if (narrow.find('\0') != std::string::npos) problems.push_back("holds a NUL character, where a save ends the text");
    for (char c : narrow) {
        const auto b = static_cast<unsigned char>(c);
        if (b == kStoredCarriageReturn || b == kStoredLineFeed) {
            problems.push_back("holds the character \xC2\xA4 or \xC2\xA6, which a load turns into a line break");
            break;
        }
    }
    if (RemarkStart(narrow) != std::string::npos) {
        problems.push_back("holds a \";\" outside double quotes, where a load cuts the text off");
    }
    const auto first = static_cast<unsigned char>(narrow.front());
    const auto last = static_cast<unsigned char>(narrow.back());
    if ((IsProfileBlank(first) && first != '\r' && first != '\n') ||
        (IsProfileBlank(last) && last != '\r' && last != '\n')) {
        problems.push_back("has blanks at its start or end, which a load removes");
    }
    if (narrow.size() >= 2 && (first == '"' || first == '\'') && last == first) {
        problems.push_back("is enclosed in quotes, which a load removes");
    }
    return problems;
}

NumberReading ReadNumber(const std::string& raw) {
    NumberReading reading;
    size_t i = 0;
    while (i < raw.size() && IsSpaceOrTab(raw[i])) ++i;
    size_t end = i;
    if (i + 1 < raw.size() && raw[i] == '0' && (raw[i + 1] == 'x' || raw[i + 1] == 'X')) {
        end = i + 2;
        unsigned long value = 0;
        size_t digits = 0;
        while (end < raw.size() && IsHexDigit(raw[end])) {
            if (digits < 8) value = value * 16 + HexValue(raw[end]);
            ++digits;
            ++end;
        }
        reading.hexTooLong = digits > 8;
        reading.hasDigits = digits > 0;
        reading.value = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(value)));
    } else {
        if (end < raw.size() && (raw[end] == '+' || raw[end] == '-')) ++end;
        const size_t digitsStart = end;
        while (end < raw.size() && std::isdigit(static_cast<unsigned char>(raw[end]))) ++end;
        reading.hasDigits = end > digitsStart;
        if (reading.hasDigits) {
            const long long value = std::strtoll(raw.substr(i, end - i).c_str(), nullptr, 10);
            reading.outOfRange = value > INT32_MAX || value < INT32_MIN || end - digitsStart > 10;
            reading.value = static_cast<long>(value);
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

}  // namespace catalogue
