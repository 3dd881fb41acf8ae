// Owning BSTR holder. A null BSTR is the empty text; copies keep byte lengths
// (embedded NULs included).
#pragma once

#include <utility>

#include "platform/windows_api.h"

namespace kit {

class UniqueBstr {
public:
    UniqueBstr() noexcept = default;
    UniqueBstr(std::nullptr_t) noexcept {}
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    UniqueBstr(UniqueBstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& o) noexcept {
        reset(std::exchange(o.b_, nullptr));
        return *this;
    }
    ~UniqueBstr() { reset(); }

    static UniqueBstr attach(BSTR b) noexcept {
        UniqueBstr r;
        r.b_ = b;
        return r;
    }
    BSTR get() const noexcept { return b_; }
    BSTR detach() noexcept { return std::exchange(b_, nullptr); }
    void reset(BSTR b = nullptr) noexcept {
        if (b_ != b) SysFreeString(b_);
        b_ = b;
    }
    BSTR* put() noexcept {
        reset();
        return &b_;
    }
    UINT length() const noexcept { return SysStringLen(b_); }
    UINT byte_length() const noexcept { return SysStringByteLen(b_); }
    bool empty() const noexcept { return length() == 0; }
    explicit operator bool() const noexcept { return b_ != nullptr; }

private:
    BSTR b_ = nullptr;
};

// Exact copy of `src` with the same byte length; null stays null. Sets
// *ok to false (and returns null) only when allocation fails.
inline BSTR CopyBstrExact(BSTR src, bool* ok) noexcept {
    *ok = true;
    if (!src) return nullptr;
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(src), SysStringByteLen(src));
    if (!copy) *ok = false;
    return copy;
}

// Copy of `src` up to its first NUL; null stays null. *ok as above.
inline BSTR CopyBstrToNul(BSTR src, bool* ok) noexcept {
    *ok = true;
    if (!src) return nullptr;
    UINT len = 0;
    const UINT max = SysStringLen(src);
    while (len < max && src[len] != 0) ++len;
    BSTR copy = SysAllocStringLen(src, len);
    if (!copy) *ok = false;
    return copy;
}

}  // namespace kit
