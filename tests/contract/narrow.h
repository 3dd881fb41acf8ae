// ASCII text of the contract's UTF-16 names, for test messages.
#pragma once

#include <string>

namespace comobjs::contract::testing {

template <typename Char>
std::string Narrow(const Char* text) {
    if (text == nullptr) {
        return "(none)";
    }
    std::string out;
    for (; *text != 0; ++text) {
        out += (*text < 0x80) ? static_cast<char>(*text) : '?';
    }
    return out;
}

template <typename Char>
std::u16string Wide(const Char* text) {
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text) {
        out += static_cast<char16_t>(*text);
    }
    return out;
}

}  // namespace comobjs::contract::testing
