// A key for names compared as VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0)
// compares them: two names the comparison finds equal have the same key.
// Names with one key may still differ; a lookup by key confirms each
// candidate with the comparison itself.
#pragma once

#include <climits>
#include <cstddef>
#include <vector>

#include "platform/windows_api.h"

namespace platform {

#ifdef _WIN32

// The locale LOCALE_USER_DEFAULT stands for now; keys made under another are
// not comparable.
inline LCID UserSortLocale() noexcept { return GetUserDefaultLCID(); }

// Whether a name's key is its text (then keys need no system call).
constexpr bool kNameKeyIsText = false;

// A name's key, in room kept from one name to the next: an index keys every
// listed name in turn.
class NameKey {
public:
    // The system's sort key, which is equal exactly where CompareStringW finds
    // the texts equal. VarBstrCmp takes a text that begins with NUL for the
    // empty text without comparing it, and a text without primary weights (all
    // of it ignored at the first level) may compare equal to the empty text:
    // all of these share the empty key. False when the system gives no key;
    // throws std::bad_alloc. The key's bytes stay until the next Make.
    bool Make(const OLECHAR* text, UINT length) {
        size_ = 0;
        if (!text || length == 0 || text[0] == 0) return true;
        if (length > INT_MAX / 32) return false;
        // One call into room of the usual size (a key takes a few bytes a
        // character); only a longer key asks for its size first. The room
        // only grows, so that it is not cleared for every name.
        const size_t usual = 16 * static_cast<size_t>(length) + 64;
        if (room_.size() < usual) room_.resize(usual);
        int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, static_cast<int>(length), Room(),
                                static_cast<int>(room_.size() < INT_MAX ? room_.size() : INT_MAX));
        if (size <= 0) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
            size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, static_cast<int>(length), nullptr, 0);
            if (size <= 0) return false;
            room_.resize(static_cast<size_t>(size));
            if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, static_cast<int>(length), Room(), size) != size)
                return false;
        }
        // Primary weights come first and end at the first separator byte 1.
        size_ = room_[0] <= 1 ? 0 : static_cast<size_t>(size);
        return true;
    }
    const void* data() const noexcept { return room_.data(); }
    size_t size() const noexcept { return size_; }

private:
    LPWSTR Room() noexcept { return reinterpret_cast<LPWSTR>(room_.data()); }

    std::vector<unsigned char> room_;
    size_t size_ = 0;
};

#else

inline LCID UserSortLocale() noexcept { return 0; }

constexpr bool kNameKeyIsText = true;

// The stand-in's comparison under a locale without flags finds two texts
// equal only when they are the same code units (a null text being empty):
// the key is the text itself, not copied.
class NameKey {
public:
    bool Make(const OLECHAR* text, UINT length) noexcept {
        data_ = text;
        size_ = text ? length * sizeof(OLECHAR) : 0;
        return true;
    }
    const void* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }

private:
    const void* data_ = nullptr;
    size_t size_ = 0;
};

#endif

}  // namespace platform
