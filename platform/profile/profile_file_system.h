// What the profile engine needs of the file system, with Win32 error codes.
// One implementation per system: profile_file_system_posix.cpp and
// profile_file_system_win32.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/windows_api.h"

namespace profile::detail {

// What tells one version of a file from another without reading it.
struct FileStamp {
    uint64_t device = 0;
    uint64_t identity = 0;  // inode, or creation time where there is none
    uint64_t size = 0;
    int64_t modified = 0;   // nanoseconds or 100-ns ticks, as the system keeps it

    bool operator==(const FileStamp& o) const noexcept {
        return device == o.device && identity == o.identity && size == o.size && modified == o.modified;
    }
    bool operator!=(const FileStamp& o) const noexcept { return !(*this == o); }
};

enum class FileState { Present, Missing, Unusable };

struct FileStatus {
    FileState state = FileState::Missing;
    FileStamp stamp;
    uint32_t error = 0;  // for Unusable: why (a directory, a path through a file, no access)
};

// One stat of `path`.
FileStatus StatFile(const std::string& path);
// Reads the whole file; returns 0 or a Win32 error (ERROR_FILE_NOT_FOUND
// when it is missing).
uint32_t ReadWholeFile(const std::string& path, std::string& bytes, FileStamp& stamp);
// Replaces (or creates) `path` with `bytes` through a flushed temporary file
// in the same folder renamed over it, keeping the old file's permissions.
// On failure returns the Win32 error and leaves the old file and no
// temporary behind.
uint32_t ReplaceFileContents(const std::string& path, std::string_view bytes, FileStamp& stamp);
// 0 when the folder of `path` exists, else ERROR_PATH_NOT_FOUND.
uint32_t CheckFolderOf(const std::string& path);

bool IsBareFileName(std::string_view name) noexcept;
// The folder that bare file names live in.
std::string WindowsFolder();
// Creates the Windows folder when it is missing (best effort).
void EnsureWindowsFolder(const std::string& folder);
std::string JoinPath(const std::string& folder, std::string_view name);

}  // namespace profile::detail
