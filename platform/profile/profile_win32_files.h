// What the Win32 file system and its commit lock share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_stamp.h"
#include "platform/windows_api.h"

namespace profile::detail {

uint64_t Join(DWORD high, DWORD low) noexcept;
// The stamp of a file, from an open handle or from its name's attributes:
// the two agree, so that either may be compared with the other.
platform::FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) noexcept;
platform::FileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& data) noexcept;
bool IsMissing(DWORD error) noexcept;
std::string FolderOf(const std::string& path);
// ANSI code page text as UTF-16.
std::wstring Wide(const std::string& text);
// Renames the open file `file` (opened with DELETE access) over `target` by
// its handle with POSIX semantics, so that readers sharing deletion keep the
// old file open: 0 or the system's error (ERROR_INVALID_PARAMETER and the
// like where the system has no such rename).
DWORD RenameByHandle(HANDLE file, const std::wstring& target) noexcept;

}  // namespace profile::detail
