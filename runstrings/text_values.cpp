#include "runstrings/text_values.h"

#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/hresult.h"
#include "runstrings/string_list_cache.h"
#include "support/catalogue_format.h"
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

// The first '"', ';' or NUL of text[from, n), or n: the only bytes that
// matter to the remark cut. Values are a few dozen bytes: sixteen at a time
// where the processor can, the last sixteen overlapping the ones before.
size_t FindRemarkStop(const char* text, size_t from, size_t n) noexcept {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i semicolon = _mm_set1_epi8(';');
        const __m128i nul = _mm_setzero_si128();
        const auto stops = [&](size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, semicolon)), _mm_cmpeq_epi8(v, nul))));
        };
        for (; from + 16 <= n; from += 16)
            if (const unsigned found = stops(from)) return from + static_cast<size_t>(__builtin_ctz(found));
        if (from >= n) return n;
        const size_t last = n - 16;
        const unsigned found = stops(last) >> (from - last);
        return found ? from + static_cast<size_t>(__builtin_ctz(found)) : n;
    }
#endif
    for (; from < n; ++from)
        if (text[from] == '"' || text[from] == ';' || text[from] == '\0') return from;
    return n;
}

// Length of the value before its remark: the first ";" outside double
// quotes, within text[0, n) up to its first NUL.
size_t ValueLengthBeforeRemark(const char* text, size_t n) noexcept {
    bool quoted = false;
    size_t i = 0;
    for (;;) {
        i = FindRemarkStop(text, i, n);
        if (i == n || text[i] == '\0') break;
        if (text[i] == '"') {
            if (i + 1 < n && text[i + 1] == '"') {  // a literal quote: neither opens nor closes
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
std::string_view ValueWithoutRemark(std::string_view raw) noexcept {
    size_t end = ValueLengthBeforeRemark(raw.data(), raw.size());
    size_t begin = 0;
    while (begin < end && IsBlank(raw[begin])) ++begin;
    while (end > begin && IsBlank(raw[end - 1])) --end;
    return raw.substr(begin, end - begin);
}

std::string_view ValueWithoutRemark(const char* raw) noexcept {
    return raw ? ValueWithoutRemark(std::string_view(raw)) : std::string_view();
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

namespace {

// An "@n" value with the file to look n up in: the unescaped text resolved as
// it stands, or the replacement from the string list.
bool MayReference(std::string_view text, const char* iniFile) noexcept {
    return !text.empty() && text[0] == catalogue_format::kReferenceMark && iniFile && *iniFile;
}

HRESULT ResolveReference(std::string_view text, BSTR* member, const char* iniFile) {
    std::string replacement;
    const LONG n = catalogue_format::ReferenceNumber(text);
    if (n != 0) RETURN_IF_FAILED(LookupIndirectString(n, iniFile, replacement));
    *member = replacement.empty() ? ToWideBstr(text.data(), text.size()) : ToWideBstr(replacement);
    return *member ? S_OK : E_OUTOFMEMORY;
}

// Unescaped and Escaped on ASCII and the stored breaks, as lambdas on bytes
// without branches, so that CopyWhile's blocks use vector instructions. What
// a character that stops maps to does not matter.
using Byte = unsigned char;
constexpr auto IsOtherThanAsciiOrStoredLineBreak = [](char c) noexcept {
    const Byte b = static_cast<Byte>(c);
    return static_cast<Byte>(static_cast<Byte>(b >> 7) & static_cast<Byte>((b & 0xFD) != 0xA4)) != 0;
};
constexpr auto WideUnescaped = [](char c) noexcept {
    const Byte b = static_cast<Byte>(c);
    return static_cast<OLECHAR>(static_cast<Byte>(b ^ (b == 0xA4 ? 0xA4 ^ '\r' : 0) ^ (b == 0xA6 ? 0xA6 ^ '\n' : 0)));
};
constexpr auto IsOtherThanAscii = [](OLECHAR c) noexcept { return c >= 0x80; };
constexpr auto NarrowEscaped = [](OLECHAR c) noexcept {
    const Byte b = static_cast<Byte>(c);
    return static_cast<char>(b ^ (b == '\r' ? 0xA4 ^ '\r' : 0) ^ (b == '\n' ? 0xA6 ^ '\n' : 0));
};

}  // namespace

HRESULT ResolveTextValue(const char* raw, BSTR* member, const char* iniFile) noexcept {
    if (!member) return E_POINTER;
    SysFreeString(*member);
    *member = nullptr;
    return kit::Guard([&]() -> HRESULT {
        const std::string_view text = ValueWithoutRemark(raw);
        if (MayReference(text, iniFile)) return ResolveReference(text, member, iniFile);
        *member = ToWideBstr(text.data(), text.size());
        return *member ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT ResolveStoredTextValue(const char* stored, BSTR* member, const char* iniFile) noexcept {
    return ResolveStoredTextValue(stored ? std::string_view(stored) : std::string_view(), member, iniFile);
}

HRESULT ResolveStoredTextValue(std::string_view stored, BSTR* member, const char* iniFile) noexcept {
    if (!member) return E_POINTER;
    if (*member) SysFreeString(*member);  // a new object's members are null
    *member = nullptr;
    return kit::Guard([&]() -> HRESULT {
        // Cut and trimmed before the line breaks are restored: neither the
        // stored bytes nor CR and LF are blanks, quotes or ";".
        const std::string_view text = ValueWithoutRemark(stored);
        if (!MayReference(text, iniFile) && !text.empty() && text.size() <= INT_MAX) {
            // ASCII and stored breaks, the usual text, restored while widened.
            BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
            if (!wide) return E_OUTOFMEMORY;
            // ASCII is its own stored form: whole blocks of it first.
            const size_t ascii = WidenAsciiBlocks(text.data(), text.size(), wide);
            if (ascii == text.size() || ascii + CopyWhile(text.data() + ascii, text.size() - ascii, wide + ascii,
                                                          WideUnescaped, IsOtherThanAsciiOrStoredLineBreak) ==
                                            text.size()) {
                *member = wide;
                return S_OK;
            }
            SysFreeString(wide);
        }
        std::string unescaped(text);
        UnescapeLineBreaks(unescaped);
        if (MayReference(unescaped, iniFile)) return ResolveReference(unescaped, member, iniFile);
        *member = ToWideBstr(unescaped);
        return *member ? S_OK : E_OUTOFMEMORY;
    });
}

void AppendStoredText(const OLECHAR* text, size_t count, NarrowBuffer& out) {
    if (!text || count == 0 || count > INT_MAX) return;
    char* narrow = out.Reserve(count);
    if (CopyWhile(text, count, narrow, NarrowEscaped, IsOtherThanAscii) == count) {
        out.Commit(count);
        return;
    }
    std::string converted;
    ToNarrow(text, count, converted);
    EscapeLineBreaks(converted);
    out.Append(converted.data(), converted.size());
}

HRESULT LookupIndirectString(LONG n, const char* iniFile, std::string& text) noexcept {
    return StringListCache::Instance().Lookup(n, iniFile, text);
}

}  // namespace comobjs
