// Replacing a whole file so that no reader and no crash ever sees a mix of
// the old and the new content: the bytes go to a scratch file created
// exclusively in the target's folder, are flushed to disk, and the scratch
// file is then renamed over the target.
//
//  - A symbolic link is followed once: the file it names is replaced (and
//    created, for a dangling link), the link stays.
//  - Scratch files are "<name>.~<pid>-<n>.tmp" (a long name shortened, with a
//    hash); each is locked by its writer until the rename, and a replace
//    removes the ones of its file that nobody holds (a save that ended).
//  - The old file's permissions are kept, and its owner where the caller may
//    give the file away.
//  - A file the caller may not write is refused (ERROR_ACCESS_DENIED), as an
//    in-place write would be, although the folder would allow the rename.
//  - On failure the old file is untouched and no scratch file is left.
//
// Shared by the profile engine, the stand-in registry file and the tools. A
// read-change-replace that must not lose another process's change takes the
// commit lock first and replaces under it (platform/file_commit_lock.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_stamp.h"

namespace platform {

// 0, or the Win32 error code of the step that failed. `stamp`, when given,
// receives the new file's stamp.
PLATFORM_FILES_API uint32_t ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                                  FileStamp* stamp = nullptr) noexcept;

}  // namespace platform
