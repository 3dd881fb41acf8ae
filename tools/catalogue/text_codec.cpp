#include "tools/catalogue/text_codec.h"

#include <climits>

namespace catalogue {

bool Utf8ToWide(const std::string& utf8, WideString& wide) {
    wide.clear();
    if (utf8.empty()) return true;
    if (utf8.size() > INT_MAX) return false;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return true;
}

std::string WideToUtf8(const WideString& wide) {
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

bool WideToNarrow(const WideString& wide, std::string& narrow) {
    narrow.clear();
    if (wide.empty()) return true;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    narrow.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &narrow[0], n,
                        nullptr, &usedDefault);
    return !usedDefault;
}

WideString NarrowToWide(const std::string& narrow) {
    WideString wide;
    if (narrow.empty()) return wide;
    const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
    if (n <= 0) return wide;
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), &wide[0], n);
    return wide;
}

std::string NarrowToUtf8(const std::string& narrow) { return WideToUtf8(NarrowToWide(narrow)); }

kit::UniqueBstr MakeBstr(const WideString& text) {
    return kit::UniqueBstr::attach(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

WideString FromBstr(BSTR text) { return text ? WideString(text, SysStringLen(text)) : WideString(); }

kit::UniqueBstr NarrowBstr(const std::string& narrow) { return MakeBstr(NarrowToWide(narrow)); }

}  // namespace catalogue
