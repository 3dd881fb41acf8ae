// Scopes and commits: between ScopeEnter and the outermost ScopeLeave a
// thread's reads see the versions it first saw with its own writes applied,
// and ScopeLeave commits them file by file (see profile_engine.h). What the
// reads need of it is here: the document a read of a file answers from.
#pragma once

#include <cstdint>

#include "platform/profile/profile_document.h"
#include "platform/profile/profile_versions.h"
#include "platform/windows_api.h"

namespace profile::detail {

// What a read answers from: a committed version, or a scope's own copy.
struct ReadView {
    SnapshotPtr hold;
    const Document* doc = nullptr;  // null when the name cannot be read
    bool exists = false;
    uint32_t* sectionHint = nullptr;  // in a scope: the section its last several-key read found
    // Why an existing file could not be read (access denied, an I/O error,
    // not a regular file, too large); 0 when it was, or is missing.
    uint32_t failure = 0;
};

// Whether a read error means the file is missing rather than unreadable.
inline bool MeansMissing(uint32_t error) noexcept {
    return error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The document a read of `file` answers from; `error` is ERROR_FILE_NOT_FOUND
// when the file is missing or cannot be read (view.failure says which).
ReadView ViewFor(const char* file, uint32_t& error);

}  // namespace profile::detail
