// What the POSIX file system and its commit lock share: error codes, stamps
// and the names beside a file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/file_stamp.h"

namespace profile::detail {

uint32_t Win32FromErrno(int e, uint32_t fallback) noexcept;
platform::FileStamp StampOf(const struct stat& st) noexcept;
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
// `path` with its symbolic links followed, while its last part is one, to
// the file it ends at (which may be missing). A loop ends after 40 steps.
std::string FollowLinks(std::string path);
// The stem of the scratch and lock files of `target`, as a path.
std::string ScratchStemPath(const std::string& target);

}  // namespace profile::detail
