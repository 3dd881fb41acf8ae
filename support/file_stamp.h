// What tells one version of a file from another without reading it: which
// file the name leads to, its size and its modification time. Caches of file
// content compare stamps to notice that a file was replaced or edited.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"

namespace comobjs {

struct FileStamp {
    bool exists = false;
    uint64_t volume = 0;     // device or volume serial number
    uint64_t identity = 0;   // inode or file index
    uint64_t size = 0;
    int64_t modified = 0;    // platform units; only compared

    bool operator==(const FileStamp& other) const noexcept {
        return exists == other.exists && volume == other.volume && identity == other.identity &&
               size == other.size && modified == other.modified;
    }
    bool operator!=(const FileStamp& other) const noexcept { return !(*this == other); }
};

// The stamp of the file `path` names now; a missing file (or a null path)
// gives a stamp with `exists` false.
FileStamp GetFileStamp(const char* path) noexcept;

}  // namespace comobjs
