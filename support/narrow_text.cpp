#include "support/narrow_text.h"

#include <climits>

namespace comobjs {

std::string ToNarrow(const OLECHAR* text, size_t count) {
    std::string out;
    if (!text || count == 0 || count > INT_MAX) return out;
    const auto* wide = reinterpret_cast<LPCWSTR>(text);
    int needed = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(count), &out[0], needed, nullptr, nullptr);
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
    std::u16string wide = ToWide(text, count);
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
}

}  // namespace comobjs
