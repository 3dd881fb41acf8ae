// What tells one version of a file from another without reading it: which
// file the name leads to, its size and its modification time. Caches of
// file content compare stamps to notice that a file was replaced or edited.
//
// On Windows the stamp is taken from the name's attributes, holding no
// handle on the file: a replace cannot rename over a file that anyone holds
// open where the system has no rename with POSIX semantics (Wine, older
// Windows), and readers checking in a loop would hold it off. The file's
// creation time stands in for its file index, which only a handle gives.
// Where the file system carries a replaced name's creation time over to its
// new file (tunnelling), a replace is told by the size and the last-write
// time, which this engine's saves make differ from the replaced file's.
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
    uint64_t device = 0;    // device (0 on Windows)
    uint64_t identity = 0;  // inode, or on Windows the creation time: a replaced file gets a new one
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
