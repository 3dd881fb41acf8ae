// Wide-text helpers for tests.
#pragma once

#include <string>

#include "kit/bstr.h"
#include "platform/windows_api.h"

namespace testing_support {

using WString = std::basic_string<OLECHAR>;

inline WString W(const char* ascii) {
    WString out;
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended where char
    // is signed: 0xE9 becomes 0x00E9.
    for (; *ascii; ++ascii) out.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(*ascii)));
    return out;
}

// The length is passed along, so embedded NULs survive.
inline kit::UniqueBstr MakeBstr(const WString& s) {
    return kit::UniqueBstr::attach(SysAllocStringLen(s.data(), static_cast<UINT>(s.size())));
}
inline kit::UniqueBstr MakeBstr(const char* ascii) { return MakeBstr(W(ascii)); }

// Null and empty strings both give empty text; tests that must tell them apart look at the BSTR.
inline WString FromBstr(BSTR b) { return b ? WString(b, SysStringLen(b)) : WString(); }

inline std::string Ascii(const WString& s) {
    std::string out;
    for (OLECHAR c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}
inline std::string Ascii(BSTR b) { return Ascii(FromBstr(b)); }

}  // namespace testing_support
