#include "runstrings/text_values.h"

#include <cstring>
#include <new>
#include <string_view>

#include "kit/hresult.h"
#include "runstrings/string_list_cache.h"
#include "support/narrow_text.h"
#include "support/value_codecs.h"

namespace comobjs {
namespace {

const char kStoredCarriageReturn = static_cast<char>(0xA4);
const char kStoredLineFeed = static_cast<char>(0xA6);

char Unescaped(char c) noexcept {
    if (c == kStoredCarriageReturn) return '\r';
    if (c == kStoredLineFeed) return '\n';
    return c;
}

char Escaped(char c) noexcept {
    if (c == '\r') return kStoredCarriageReturn;
    if (c == '\n') return kStoredLineFeed;
    return c;
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Length of the value before its remark: the first ";" outside double quotes.
size_t ValueLengthBeforeRemark(const char* text) noexcept {
    bool quoted = false;
    size_t i = 0;
    for (;;) {
        i += std::strcspn(text + i, "\";");  // the only bytes that matter
        if (text[i] == '\0') break;
        if (text[i] == '"') {
            if (text[i + 1] == '"') {  // a literal quote: neither opens nor closes
                i += 2;
                continue;
            }
            quoted = !quoted;
        } else if (!quoted) {  // ';'
            break;
        }
        ++i;
    }
    return i;
}

// The stored line-break bytes 0xA4 and 0xA6 differ in one bit.
bool IsStoredLineBreak(char c) noexcept { return (static_cast<unsigned char>(c) & 0xFD) == 0xA4; }

bool HasLineBreak(const std::string& text) noexcept {
    return std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\r', text.size());
}

// The value without its remark and outer blanks, as a stretch of `raw`.
std::string_view ValueWithoutRemark(const char* raw) noexcept {
    if (!raw) return std::string_view();
    size_t end = ValueLengthBeforeRemark(raw);
    size_t begin = 0;
    while (begin < end && IsBlank(raw[begin])) ++begin;
    while (end > begin && IsBlank(raw[end - 1])) --end;
    return std::string_view(raw + begin, end - begin);
}

}  // namespace

void UnescapeLineBreaks(char* text) noexcept {
    if (!text) return;
    for (; *text; ++text) *text = Unescaped(*text);
}

void UnescapeLineBreaks(std::string& text) noexcept {
    for (char& c : text)
        if (IsStoredLineBreak(c)) c = Unescaped(c);
}

void EscapeLineBreaks(char* text) noexcept {
    if (!text) return;
    for (; *text; ++text) *text = Escaped(*text);
}

void EscapeLineBreaks(std::string& text) noexcept {
    if (!HasLineBreak(text)) return;
    for (char& c : text) c = Escaped(c);
}

std::string StripRemarkAndBlanks(const char* raw) { return std::string(ValueWithoutRemark(raw)); }

HRESULT ResolveTextValue(const char* raw, BSTR* member, const char* iniFile) noexcept {
    if (!member) return E_POINTER;
    SysFreeString(*member);
    *member = nullptr;
    return kit::Guard([&]() -> HRESULT {
        const std::string_view text = ValueWithoutRemark(raw);
        std::string replacement;
        if (!text.empty() && text[0] == '@' && iniFile && *iniFile) {
            LONG n = ParseDecimalNumber(std::string(text.substr(1)).c_str());
            if (n != 0) RETURN_IF_FAILED(LookupIndirectString(n, iniFile, replacement));
        }
        *member = replacement.empty() ? ToWideBstr(text.data(), text.size()) : ToWideBstr(replacement);
        return *member ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT LookupIndirectString(LONG n, const char* iniFile, std::string& text) noexcept {
    return StringListCache::Instance().Lookup(n, iniFile, text);
}

DWORD LookupIndirectString(LONG n, char* buffer, size_t size, const char* iniFile) noexcept {
    if (!buffer || size == 0) return 0;
    std::string text;
    if (LookupIndirectString(n, iniFile, text) != S_OK) {
        buffer[0] = '\0';
        return 0;
    }
    CopyTextBounded(buffer, text.c_str(), size);
    return static_cast<DWORD>(std::strlen(buffer));
}

}  // namespace comobjs
