#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/profile/profile_file_system.h"
#include "platform/profile/profile_posix_files.h"
#include "platform/windows_api.h"

namespace profile::detail {

constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorReadFault = 30;

uint32_t Win32FromErrno(int e, uint32_t fallback) noexcept {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EFBIG: return platform::kErrorFileTooLarge;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        default: return fallback;
    }
}

FileStamp StampOf(const struct stat& st) noexcept {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.identity = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FollowLinks(std::string path) {
    for (int step = 0; step < 40; ++step) {
        char buffer[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return path;
        std::string next(buffer, static_cast<size_t>(n));
        if (next.front() != '/') {
            const size_t slash = path.find_last_of('/');
            next = slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
        }
        path = std::move(next);
    }
    return path;
}

std::string ScratchStemPath(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string_view base = slash == std::string::npos ? std::string_view(target)
                                                             : std::string_view(target).substr(slash + 1);
    return target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ScratchStem(base, NAME_MAX);
}

namespace {

// A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process unless it
// is caught or ignored. While the engine writes, the signal is held back on
// this thread and a signal it raised itself is taken off again, so that the
// limit shows as a failed write (EFBIG) instead.
class FileSizeSignalGuard {
public:
    FileSizeSignalGuard() noexcept {
        sigemptyset(&set_);
        sigaddset(&set_, SIGXFSZ);
        blocked_ = pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
        if (blocked_) {
            sigset_t pending;
            wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
        }
    }
    ~FileSizeSignalGuard() {
        if (!blocked_) return;
        if (!wasPending_) {
            const struct timespec zero = {0, 0};
            while (sigtimedwait(&set_, nullptr, &zero) == SIGXFSZ) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

private:
    sigset_t set_;
    sigset_t old_;
    bool blocked_ = false;
    bool wasPending_ = false;
};

// Takes an open-file-description write lock on all of `fd` without waiting;
// whether it was free. Such a lock belongs to the open file, not to the
// process, so it holds across PID namespaces and is let go at the last close.
bool TryLockWhole(int fd) noexcept {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsScratchName(std::string_view name, std::string_view stem) noexcept {
    constexpr std::string_view kSuffix = ".tmp";
    return name.size() > stem.size() + 2 + kSuffix.size() && name.substr(0, stem.size()) == stem &&
           name.substr(stem.size(), 2) == ".~" && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

// Removes the scratch files of `target` that no writer holds: a writer keeps
// a lock on its scratch file until its rename, so a file whose lock can be
// taken was left by a save that ended (a kill, a power cut). Whose process
// it was does not matter: another PID namespace or machine may share the
// folder.
void RemoveStaleScratchFiles(const std::string& folder, const std::string& target) {
    const std::string stem = BaseNameOf(ScratchStemPath(target));
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const struct dirent* entry = readdir(dir)) {
        if (!IsScratchName(entry->d_name, stem)) continue;
        const int fd = openat(dirfd(dir), entry->d_name, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;  // another user's, or gone: left alone
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TryLockWhole(fd)) unlinkat(dirfd(dir), entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// Creates a scratch file for `target` beside it, "<stem>.~<pid>-<n>.tmp",
// and takes its lock. A cleaner can only remove it before the lock is
// taken; the name is then checked to still be this file.
uint32_t CreateScratch(const std::string& target, mode_t mode, std::string& name, int& fd) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = ScratchStemPath(target) + ".~" + std::to_string(static_cast<long>(getpid())) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(counter++) + ".tmp";
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Win32FromErrno(errno, ERROR_WRITE_FAULT);
        }
        // A cleaner that holds it now is about to remove it: another name.
        struct stat mine;
        struct stat named;
        if (TryLockWhole(fd) && fstat(fd, &mine) == 0 && stat(name.c_str(), &named) == 0 &&
            mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
            return 0;
        close(fd);
        fd = -1;
    }
    return ERROR_WRITE_FAULT;
}

bool WriteAll(int fd, std::string_view bytes) noexcept {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        if (const uint32_t fault = ReplaceFault("write")) {
            errno = fault == ERROR_DISK_FULL ? ENOSPC : EIO;
            return false;
        }
        const ssize_t n = write(fd, p, left > (1u << 30) ? (1u << 30) : left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The rename is durable only once the folder is on disk too.
int SyncFolder(const std::string& folder) noexcept {
    if (ReplaceFault("sync-folder")) return EIO;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;  // a folder we may not open for reading: nothing to flush through it
    int result = 0;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) result = errno;
    close(fd);
    return result;
}

// Whether `target` is still the version `expected` names.
bool StillTheVersion(const std::string& target, const FileStamp& expected) noexcept {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT && !expected.exists;
    return expected.exists && StampOf(st) == expected;
}

class PosixFileSystem final : public FileSystem {
public:
    FileStatus Stat(const std::string& path) override {
        FileStatus status;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                status.state = FileState::Missing;
            } else {
                status.state = FileState::Unusable;
                status.error = Win32FromErrno(errno, kErrorReadFault);
            }
            return status;
        }
        if (!S_ISREG(st.st_mode)) {
            status.state = FileState::Unusable;
            status.error = ERROR_ACCESS_DENIED;
            return status;
        }
        status.state = FileState::Present;
        status.stamp = StampOf(st);
        return status;
    }

    uint32_t Read(const std::string& path, TextBytes& bytes, FileStamp& stamp) override {
        // Non-blocking, so that a FIFO put in the file's place cannot hold
        // the caller; anything but a regular file is then refused.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32FromErrno(errno, kErrorReadFault);
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return ERROR_ACCESS_DENIED;
        }
        if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
            close(fd);
            return platform::kErrorFileTooLarge;
        }
        stamp = StampOf(st);
        // At most the size the file had when it was opened: a file that
        // grows meanwhile is read as it was.
        const size_t size = static_cast<size_t>(st.st_size);
        bytes.resize(size);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = read(fd, &bytes[got], size - got);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                const uint32_t error = Win32FromErrno(errno, kErrorReadFault);
                close(fd);
                return error;
            }
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        close(fd);
        return 0;
    }

    uint32_t ReplaceWith(const std::string& path, const std::string_view* pieces, size_t count, FileStamp& stamp,
                         const ReplaceCheck& check) override {
        // Through a symbolic link the file it names is replaced, not the
        // link; the link is followed once, and that file is the one written.
        const std::string target = check.lock ? check.lock->target() : FollowLinks(path);
        struct stat old;
        const bool hadOld = stat(target.c_str(), &old) == 0;
        if (hadOld && !S_ISREG(old.st_mode)) return ERROR_ACCESS_DENIED;
        // Renaming over a file needs only the folder's permission; a file the
        // caller may not write stays as it is, as with an in-place write.
        if (hadOld && access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return ERROR_ACCESS_DENIED;
        const std::string folder = FolderOf(target);
        RemoveStaleScratchFiles(folder, target);

        FileSizeSignalGuard signalGuard;
        std::string temporary;
        int fd = -1;
        if (const uint32_t fault = ReplaceFault("create")) return fault;
        if (const uint32_t error = CreateScratch(target, hadOld ? 0600 : 0666, temporary, fd)) return error;
        // The lock on the scratch file lives on in a second descriptor of it
        // until the rename, after the first is closed.
        int held = -1;
        const auto fail = [&](int e) {
            if (fd >= 0) close(fd);
            unlink(temporary.c_str());
            if (held >= 0) close(held);
            return Win32FromErrno(e, ERROR_WRITE_FAULT);
        };
        held = dup(fd);
        if (held < 0) return fail(errno);
        if (hadOld) {
            // Ownership is kept where the caller may give it away; otherwise
            // the new file is the caller's, as any rewrite of it would be.
            const int owned = fchown(fd, old.st_uid, old.st_gid);
            static_cast<void>(owned);
            fchmod(fd, old.st_mode & 07777);
        }
        for (size_t i = 0; i < count; ++i)
            if (!WriteAll(fd, pieces[i])) return fail(errno);
        if (ReplaceFault("flush")) return fail(EIO);
        if (fsync(fd) != 0) return fail(errno);
        struct stat st;
        if (fstat(fd, &st) != 0) return fail(errno);
        if (ReplaceFault("close")) return fail(EIO);
        const int closed = close(fd);
        fd = -1;
        if (closed != 0) return fail(errno);
        if (check.expected) {
            if (const uint32_t fault = ReplaceFault("check")) {
                fail(0);
                return fault;
            }
            if (!StillTheVersion(target, *check.expected)) {
                fail(0);
                return platform::kErrorFileChanged;
            }
        }
        if (ReplaceFault("rename")) return fail(EIO);
        if (rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
        close(held);
        stamp = StampOf(st);
        // The new content is in place; a folder that cannot be flushed means
        // it may not survive a power cut, which the caller must hear of.
        if (const int e = SyncFolder(folder)) return Win32FromErrno(e, ERROR_WRITE_FAULT);
        return 0;
    }

    std::string WriteTarget(const std::string& path) override { return FollowLinks(path); }

    std::unique_ptr<platform::FileCommitLock> LockForCommit(const std::string& target, uint32_t& error) override {
        auto lock = std::make_unique<platform::FileCommitLock>(target);
        error = lock->error();
        return lock;
    }

    uint32_t CheckFolderOf(const std::string& path) override {
        struct stat st;
        if (stat(FolderOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        return 0;
    }

    void EnsureFolder(const std::string& folder) override {
        struct stat st;
        if (stat(folder.c_str(), &st) == 0) return;
        for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            const std::string prefix = folder.substr(0, slash);
            if (!prefix.empty()) mkdir(prefix.c_str(), 0777);
            if (slash == std::string::npos) break;
        }
    }
};

}  // namespace

}  // namespace profile::detail

platform::FileStamp platform::GetFileStamp(const char* path) noexcept {
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0) return FileStamp();
    return profile::detail::StampOf(st);
}

namespace profile::detail {

FileSystem& SystemFileSystem() noexcept {
    static PosixFileSystem* const fs = new PosixFileSystem;
    return *fs;
}

bool IsBareFileName(std::string_view name) noexcept { return name.find_first_of("\\/") == std::string_view::npos; }

std::string WindowsFolder() {
    if (const char* dir = std::getenv("COMOBJS_WINDOWS_DIR"); dir && *dir) return dir;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        struct passwd entry;
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
        else
            home = "/tmp";
    }
    return JoinPath(home, ".local/share/comobjs/windows");
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace profile::detail
