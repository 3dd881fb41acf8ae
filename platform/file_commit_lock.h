// The lock that makes commits to one file, from any number of processes
// running this code, follow one another: a writer takes it before it reads
// the newest version of the file and holds it through the rename that puts
// its new version in place, so that no other writer's version is read
// before and lost after. Readers never take it (they see whole versions
// thanks to the atomic replace, platform/file_replace.h).
//
//  - Linux: an open-file-description lock (F_OFD_SETLK, tried again with a
//    short back-off while another holds it) on a lock file
//    beside the file, "<name>.~lock" (a shortened name with a hash where
//    that would exceed the file-name limit), created on demand and removed
//    by the holder when it lets go; a waiter that finds its lock file gone
//    or replaced takes the new one.
//  - Windows: a named mutex derived from the identity of the file's folder
//    (volume serial and file index) and its case-folded name, so that every
//    spelling of one file shares it and a replaced file keeps it. Beside it
//    the lock holds the file itself open, sharing reads and deletion but not
//    writes: a program that writes the file through kernel32 in the meantime
//    fails visibly instead of being overwritten.
//
// Programs that do not take the lock (an editor, kernel32's profile
// functions) are not excluded; a replace under the lock checks just before
// its rename that the file is still the version read (ReplaceLockedFile).
// See docs/architecture.md, "Commits between processes".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_stamp.h"

namespace platform {

// What ReplaceLockedFile returns when the file is no longer the version
// read (ERROR_FILE_INVALID): read it again and redo the change.
inline constexpr uint32_t kErrorFileChanged = 1006;

// Held by the thread that took it, until it is destroyed. It is not taken
// twice: a holder that saves the same file through the profile engine (which
// takes it too) waits for itself on Linux.
class PLATFORM_FILES_API FileCommitLock {
public:
    // Waits for the lock of the file `path` names (a symbolic link
    // followed to its end, also when that end does not exist yet).
    explicit FileCommitLock(const std::string& path) noexcept;
    ~FileCommitLock();
    FileCommitLock(const FileCommitLock&) = delete;
    FileCommitLock& operator=(const FileCommitLock&) = delete;

    // 0 when held, else the Win32 error that kept it from being taken.
    uint32_t error() const noexcept { return error_; }
    // The file a commit under this lock reads and replaces: `path` with
    // its symbolic link followed.
    const std::string& target() const noexcept { return target_; }

    // Windows: closes the handle that denies other writers, where the
    // replace cannot rename over a file held open. Elsewhere nothing.
    void LetGoOfTarget() noexcept;

private:
    void Take(const std::string& path) noexcept;
    void Release() noexcept;

    uint32_t error_ = 0;
    std::string target_;
    std::string lockFile_;  // Linux: the lock file's name
    intptr_t lock_ = -1;    // Linux: its descriptor; Windows: the mutex
    intptr_t hold_ = -1;    // Windows: the handle on the target
};

// Replaces the lock's target with `bytes` (as ReplaceFileAtomically) when it
// is still the version `read` (its stamp from GetFileStamp or a read; a
// stamp with `exists` false: still missing); kErrorFileChanged otherwise.
// `stamp`, when given, receives the new file's stamp.
PLATFORM_FILES_API uint32_t ReplaceLockedFile(FileCommitLock& lock, std::string_view bytes, const FileStamp& read,
                                              FileStamp* stamp = nullptr) noexcept;

}  // namespace platform
