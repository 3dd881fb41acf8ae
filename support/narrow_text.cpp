#include "support/narrow_text.h"

#include <climits>

namespace comobjs {

void ToNarrow(const OLECHAR* text, size_t count, std::string& out) {
    out.clear();
    if (!text || count == 0 || count > INT_MAX) return;
    // ASCII, the usual text, is the same in every ANSI code page.
    out.resize(count);
    size_t i = 0;
    for (; i < count && text[i] < 0x80; ++i) out[i] = static_cast<char>(text[i]);
    if (i == count) return;
    const auto* wide = reinterpret_cast<LPCWSTR>(text);
    // Straight into `out` at one byte a character, which a single-byte code
    // page always fits; only a longer form is measured first.
    out.resize(count);
    int got = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), &out[0], static_cast<int>(count), nullptr,
                                  nullptr);
    if (got <= 0) {
        const int needed = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
        if (needed <= 0) {
            out.clear();
            return;
        }
        out.resize(static_cast<size_t>(needed));
        got = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), &out[0], needed, nullptr, nullptr);
    }
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
}

std::string ToNarrow(const OLECHAR* text, size_t count) {
    std::string out;
    ToNarrow(text, count, out);
    return out;
}

std::string ToNarrow(BSTR text) { return text ? ToNarrow(text, SysStringLen(text)) : std::string(); }

std::u16string ToWide(const char* text, size_t count) {
    std::u16string out;
    if (!text || count == 0 || count > INT_MAX) return out;
    int needed = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), reinterpret_cast<LPWSTR>(&out[0]), needed);
    return out;
}

BSTR ToWideBstr(const char* text, size_t count) {
    if (!text || count == 0 || count > INT_MAX) return SysAllocStringLen(nullptr, 0);
    // Converted straight into the BSTR: no narrow code page gives more UTF-16
    // units than bytes, and a single-byte one gives exactly as many.
    BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(count));
    if (!wide) return nullptr;
    // ASCII, the usual text, is the same in every ANSI code page.
    size_t i = 0;
    for (; i < count && static_cast<unsigned char>(text[i]) < 0x80; ++i) wide[i] = static_cast<OLECHAR>(text[i]);
    if (i == count) return wide;
    const int got = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), reinterpret_cast<LPWSTR>(wide),
                                        static_cast<int>(count));
    const UINT length = got > 0 ? static_cast<UINT>(got) : 0;
    if (length == count) return wide;
    BSTR shorter = SysAllocStringLen(wide, length);
    SysFreeString(wide);
    return shorter;
}

}  // namespace comobjs
