// What tells one version of a file from another without reading it: which
// file the name leads to, its size and its modification time. Caches of
// file content compare stamps to notice that a file was replaced or edited.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define PLATFORM_FILES_API
#else
#define PLATFORM_FILES_API __attribute__((visibility("default")))
#endif

namespace platform {

struct FileStamp {
    bool exists = false;
    uint64_t device = 0;    // device or volume serial number
    uint64_t identity = 0;  // inode or file index: a replaced file gets a new one
    uint64_t size = 0;
    int64_t modified = 0;   // nanoseconds or 100-ns ticks, as the system keeps it; only compared

    bool operator==(const FileStamp& o) const noexcept {
        return exists == o.exists && device == o.device && identity == o.identity && size == o.size &&
               modified == o.modified;
    }
    bool operator!=(const FileStamp& o) const noexcept { return !(*this == o); }
};

// The stamp of the file `path` names now; a missing file (or a null or
// empty path) gives a stamp with `exists` false.
PLATFORM_FILES_API FileStamp GetFileStamp(const char* path) noexcept;

}  // namespace platform
