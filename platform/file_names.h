// How the host's file system tells file names apart. Windows file systems
// ignore letter case, so "Cat.ini" and "cat.ini" are one file; Linux file
// systems do not, and there they are two. Code that remembers something per
// file (the string-list cache) compares names with SameFileName so that it
// never serves one file's data for another.
#pragma once

#include <cstddef>

namespace platform {

#ifdef _WIN32
inline constexpr bool kFileNamesIgnoreCase = true;
#else
inline constexpr bool kFileNamesIgnoreCase = false;
#endif

// The longest file name, in bytes without the NUL, that the profile functions
// take. Windows's take fewer than MAX_PATH (260) characters, and Wine even
// reports success for a longer name and writes nothing; the stand-in takes
// names of any length.
#ifdef _WIN32
inline constexpr size_t kProfileFileNameMax = 259;
#else
inline constexpr size_t kProfileFileNameMax = static_cast<size_t>(-1);
#endif

// Whether `a` (of `length` bytes) and the NUL-ended `b` name the same file
// by their spelling alone (no folder or link is resolved). Where names ignore
// case only ASCII letters are folded: two names that differ in another
// letter are taken as different files, which costs a cache a rebuild but
// never mixes two files up.
inline bool SameFileName(const char* a, size_t length, const char* b) noexcept {
    size_t i = 0;
    for (; i < length; ++i) {
        char x = a[i];
        char y = b[i];
        if (y == '\0') return false;
        if (kFileNamesIgnoreCase) {
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) return false;
    }
    return b[i] == '\0';
}

}  // namespace platform
