// A key for names compared as VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0)
// compares them: two names the comparison finds equal have the same key.
// Names with one key may still differ; a lookup by key confirms each
// candidate with the comparison itself.
#pragma once

#include <climits>
#include <string>

#include "platform/windows_api.h"

namespace platform {

#ifdef _WIN32

// The locale LOCALE_USER_DEFAULT stands for now; keys made under another are
// not comparable.
inline LCID UserSortLocale() noexcept { return GetUserDefaultLCID(); }

// Whether a name's key is its text (then keys need no system call).
constexpr bool kNameKeyIsText = false;

// The system's sort key, which is equal exactly where CompareStringW finds
// the texts equal. VarBstrCmp takes a text that begins with NUL for the
// empty text without comparing it, and a text without primary weights (all
// of it ignored at the first level) may compare equal to the empty text: all
// of these share the empty key. False when the system gives no key.
inline bool UserLocaleNameKey(const OLECHAR* text, UINT length, std::string& key) {
    key.clear();
    if (!text || length == 0 || text[0] == 0) return true;
    if (length > INT_MAX / 32) return false;
    // One call into room of the usual size (a key takes a few bytes a
    // character); only a longer key asks for its size first.
    key.resize(key.capacity() > 16 * length + 64 ? key.capacity() : 16 * length + 64);
    int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, static_cast<int>(length),
                            reinterpret_cast<LPWSTR>(&key[0]), static_cast<int>(key.size()));
    if (size <= 0) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, static_cast<int>(length), nullptr, 0);
        if (size <= 0) return false;
        key.resize(static_cast<size_t>(size));
        if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, static_cast<int>(length),
                         reinterpret_cast<LPWSTR>(&key[0]), size) != size)
            return false;
    }
    key.resize(static_cast<size_t>(size));
    // Primary weights come first and end at the first separator byte 1.
    if (static_cast<unsigned char>(key[0]) <= 1) key.clear();
    return true;
}

#else

inline LCID UserSortLocale() noexcept { return 0; }

constexpr bool kNameKeyIsText = true;

// The stand-in's comparison under a locale without flags finds two texts
// equal only when they are the same code units (a null text being empty).
inline bool UserLocaleNameKey(const OLECHAR* text, UINT length, std::string& key) {
    if (!text || length == 0)
        key.clear();
    else
        key.assign(reinterpret_cast<const char*>(text), length * sizeof(OLECHAR));
    return true;
}

#endif

}  // namespace platform
