// Owns the BSTR a function under test stores, and shows it as narrow text.
#pragma once

#include <string>

#include "platform/windows_api.h"
#include "support/narrow_text.h"

namespace comobjs_test {

class BstrHolder {
public:
    BstrHolder() = default;
    explicit BstrHolder(const char* narrow) : text_(comobjs::ToWideBstr(narrow, std::char_traits<char>::length(narrow))) {}
    ~BstrHolder() { SysFreeString(text_); }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;

    BSTR* Out() { return &text_; }
    BSTR Get() const { return text_; }
    std::string Narrow() const { return comobjs::ToNarrow(text_); }

private:
    BSTR text_ = nullptr;
};

}  // namespace comobjs_test
