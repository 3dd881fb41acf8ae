// The commit lock on Linux: an open-file-description lock on "<name>.~lock"
// beside the file (see platform/file_commit_lock.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_commit_lock.h"
#include "platform/profile/profile_file_system.h"
#include "platform/profile/profile_posix_files.h"
#include "platform/windows_api.h"

namespace platform {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// A lock file's system that has no such locks (some network file systems).
bool LocksUnsupported(int e) noexcept { return e == EINVAL || e == ENOLCK || e == EOPNOTSUPP; }

// Waits for an OFD write lock on all of `fd`; 0 or the errno. The wait is
// F_OFD_SETLK tried again with a pause of 1 ms, doubling up to 16 ms, rather
// than F_OFD_SETLKW: valgrind 3.19 does not know that call blocks and stops
// every other thread of the process while it waits (the holder among them).
int LockWhole(int fd) noexcept {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (unsigned pause = 1;;) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return errno;
        const struct timespec wait = {0, static_cast<long>(pause) * 1000000};
        nanosleep(&wait, nullptr);
        if (pause < 16) pause *= 2;
    }
}

}  // namespace

FileCommitLock::FileCommitLock(const std::string& path) noexcept { Take(path); }

FileCommitLock::~FileCommitLock() { Release(); }

void FileCommitLock::LetGoOfTarget() noexcept {}

void FileCommitLock::Take(const std::string& path) noexcept {
    try {
        target_ = profile::detail::FollowLinks(path);
        lockFile_ = profile::detail::ScratchStemPath(target_) + ".~lock";
    } catch (...) {
        error_ = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    // A holder removes the lock file as it lets go, and another may have
    // made a new one since: a lock counts only while its file still has
    // the name.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const int fd = open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            // Another user's lock file that this one may not lock: the
            // commit goes ahead as it would without a lock.
            if (errno == EACCES) return;
            error_ = profile::detail::Win32FromErrno(errno, ERROR_WRITE_FAULT);
            return;
        }
        struct stat mine;
        if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            close(fd);
            error_ = ERROR_ACCESS_DENIED;
            return;
        }
        // Any user who may write the folder may take it after this one.
        if (mine.st_size == 0 && mine.st_uid == geteuid()) fchmod(fd, 0666);
        if (const int e = LockWhole(fd)) {
            close(fd);
            if (!LocksUnsupported(e)) error_ = profile::detail::Win32FromErrno(e, ERROR_SHARING_VIOLATION);
            return;
        }
        struct stat named;
        if (stat(lockFile_.c_str(), &named) == 0 && SameFile(mine, named)) {
            lock_ = fd;
            return;
        }
        close(fd);
    }
    error_ = ERROR_SHARING_VIOLATION;
}

void FileCommitLock::Release() noexcept {
    if (lock_ < 0) return;
    // Removed while held, so that no one can have taken it in between.
    unlink(lockFile_.c_str());
    close(static_cast<int>(lock_));
    lock_ = -1;
}

}  // namespace platform
