// What the profile engine needs of the file system, with Win32 error codes.
//
// The engine reaches the disk only through FileSystem, so that a test or a
// fuzzer can put a file system of its own in its place (an in-memory one, or
// one that fails at a chosen step). The system's own is in
// profile_file_system_posix.cpp and profile_file_system_win32.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/profile/profile_buffer.h"

#include "platform/file_commit_lock.h"
#include "platform/file_limits.h"
#include "platform/file_stamp.h"
#include "platform/windows_api.h"

// The test hooks below are exported by the Linux stand-in run time, so that
// tests and fuzzers that reach the engine through it can use them.
#ifdef _WIN32
#define PROFILE_TEST_API
#else
#define PROFILE_TEST_API __attribute__((visibility("default")))
#endif

namespace profile::detail {

using platform::FileStamp;

// Unusable: a folder, a FIFO, a device or anything else that is not a
// regular file, a path through a file, no access. Reads and writes of such
// a name fail with `error`.
enum class FileState { Present, Missing, Unusable };

struct FileStatus {
    FileState state = FileState::Missing;
    FileStamp stamp;
    uint32_t error = 0;  // for Unusable: why
};

// The largest file the engine reads (its offsets are 32-bit, far above).
constexpr uint64_t kMaxFileBytes = platform::kMaxTextFileBytes;
static_assert(kMaxFileBytes < 0xFFFFFFF0u, "offsets into a document are 32-bit");

// What a replace under a commit lock is told: the version it must replace
// (null: any), and the lock it holds (null: none).
struct ReplaceCheck {
    const FileStamp* expected = nullptr;
    platform::FileCommitLock* lock = nullptr;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // One stat of `path`; never blocks on a FIFO or a device.
    virtual FileStatus Stat(const std::string& path) = 0;
    // Reads a regular file, at most the size it had when it was opened.
    // 0, ERROR_FILE_NOT_FOUND when it is missing, or another Win32 error
    // (also for anything but a regular file).
    virtual uint32_t Read(const std::string& path, TextBytes& bytes, FileStamp& stamp) = 0;
    // Replaces (or creates) `path` with `bytes` atomically; see
    // platform/file_replace.h. On failure the old file stays whole and no
    // scratch file is left. `stamp` receives the new file's stamp.
    uint32_t Replace(const std::string& path, std::string_view bytes, FileStamp& stamp,
                     const ReplaceCheck& check = ReplaceCheck()) {
        return ReplaceWith(path, &bytes, 1, stamp, check);
    }
    // The same with the file's bytes given as `count` pieces in order, so
    // that a file made of a few runs of a buffer is written without joining
    // them first. With `check.expected`, the file is replaced only while it
    // is that version (its stamp; one with `exists` false: still missing),
    // looked at just before the rename; else platform::kErrorFileChanged.
    virtual uint32_t ReplaceWith(const std::string& path, const std::string_view* pieces, size_t count,
                                 FileStamp& stamp, const ReplaceCheck& check) = 0;
    // The file a write of `path` replaces: a symbolic link followed to its
    // end (also when the end is missing, so that it is created there).
    virtual std::string WriteTarget(const std::string& path) { return path; }
    // Takes the commit lock of `target` (platform/file_commit_lock.h) for
    // the caller to hold through its replace; null where the file system
    // has no other processes to exclude. `error`: 0, or why it failed.
    virtual std::unique_ptr<platform::FileCommitLock> LockForCommit(const std::string& target, uint32_t& error) {
        static_cast<void>(target);
        error = 0;
        return nullptr;
    }
    // 0 when the folder of `path` exists, else ERROR_PATH_NOT_FOUND.
    virtual uint32_t CheckFolderOf(const std::string& path) = 0;
    // Creates the Windows folder when it is missing (best effort).
    virtual void EnsureFolder(const std::string& folder) = 0;
};

// The system's file system.
FileSystem& SystemFileSystem() noexcept;
// The one the engine uses: the system's unless a test put another in place.
FileSystem& ActiveFileSystem() noexcept;
// Puts `fs` in place of the system's (null: the system's again). For tests
// and fuzzers; not to be called while other threads use the engine.
PROFILE_TEST_API void SetFileSystemForTesting(FileSystem* fs) noexcept;

// Test hook of the system file systems: called before each step of a
// replace that touches the disk ("create", "write", "flush", "close",
// "rename", "sync-folder"), and with "check" before a replace under a lock
// looks at the file it is to replace. A non-zero result makes that step fail with
// that Win32 error. Null (the default) costs one branch per step.
using ReplaceFaultHook = uint32_t (*)(const char* step, void* context);
PROFILE_TEST_API void SetReplaceFaultHookForTesting(ReplaceFaultHook hook, void* context) noexcept;
// Used by the system file systems.
uint32_t ReplaceFault(const char* step) noexcept;

bool IsBareFileName(std::string_view name) noexcept;
// The folder that bare file names live in.
std::string WindowsFolder();
std::string JoinPath(const std::string& folder, std::string_view name);

// A file name of the profile functions as a path: a bare name in the
// Windows folder, a null one "win.ini" there, others as they stand.
struct ResolvedName {
    std::string path;           // empty for the empty file name
    std::string windowsFolder;  // set when the name lives there
};
ResolvedName ResolveFileName(const char* file);

// The first part of the names of the scratch files and the lock file of a
// target named `base`: the name itself, or, where the names made of it
// would pass `most` bytes, its first bytes and a hash of the whole.
std::string ScratchStem(std::string_view base, size_t most);

}  // namespace profile::detail
