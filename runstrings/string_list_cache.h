// The string list of an INI file: the texts that values of the form "@n"
// stand for. One cache per process holds the list of the INI file used last;
// lookups for the same file (names compared as the file system compares
// them, see platform/file_names.h) are served from it, and a lookup for
// another file rebuilds it. The cache also rebuilds when the INI file or its
// strings file changed on disk since the list was read (see
// platform/file_stamp.h). Inside a ProfileScope the files are stamped once
// for the whole scope, as the profile engine reads them once: the lookups of
// a load pay one check, not one per reference. Outside a scope every lookup
// checks.
//
// Where the list lives and what refers to it is the format's rule
// (support/catalogue_format.h: ":Strings", "FileName", "(%s)::Strings").
// Texts and file names are kept whole.
//
// Lookups from several threads are serialised as a whole.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "platform/file_stamp.h"
#include "support/catalogue_format.h"

namespace comobjs {

class StringListCache {
public:
    static StringListCache& Instance() noexcept;

    // Text n (from 1) of `iniFile`'s string list into `text`: S_OK when the
    // list has it, S_FALSE (and the empty text) when not; E_OUTOFMEMORY or
    // E_INVALIDARG (null or empty file name).
    HRESULT Lookup(LONG n, const char* iniFile, std::string& text) noexcept;

    // Times the list has been read from files; lets callers see what a
    // sequence of lookups cost.
    unsigned long RebuildCount() const noexcept;
    // Times the files' stamps have been taken, for the same purpose.
    unsigned long StampCount() const noexcept;

    // Forgets the list, so that the next lookup reads again.
    void Clear() noexcept;

    StringListCache(const StringListCache&) = delete;
    StringListCache& operator=(const StringListCache&) = delete;

private:
    StringListCache() = default;

    bool IsCurrentFor(const char* iniFile) noexcept;
    platform::FileStamp Stamp(const char* path) noexcept;
    void Rebuild(const char* iniFile);  // throws std::bad_alloc
    void ForgetLocked() noexcept;

    mutable std::mutex mutex_;
    std::string iniFile_;  // empty until the first lookup
    std::string stringsFile_;
    platform::FileStamp iniStamp_;
    platform::FileStamp stringsStamp_;
    std::vector<std::string> texts_;
    // The scope (platform/profile_scope_serial.h) in which the stamps were
    // last found current; 0 for none.
    uint64_t checkedInScope_ = 0;
    unsigned long rebuilds_ = 0;
    unsigned long stamps_ = 0;
};

// The strings file that a "FileName" value names for `iniFile` (the rule
// above, owned by the catalogue format).
using catalogue_format::StringsFileFor;

}  // namespace comobjs
