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
#include "platform/windows_api.h"

namespace profile::detail {

namespace {

constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorReadFault = 30;
constexpr uint32_t kErrorFileTooLarge = 223;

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
        case EFBIG: return kErrorFileTooLarge;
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

std::string TemporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".~" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(counter++) + ".tmp";
}

bool WriteAll(int fd, std::string_view bytes) noexcept {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& folder) noexcept {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

FileStatus StatFile(const std::string& path) {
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
    if (S_ISDIR(st.st_mode)) {
        status.state = FileState::Unusable;
        status.error = ERROR_ACCESS_DENIED;
        return status;
    }
    status.state = FileState::Present;
    status.stamp = StampOf(st);
    return status;
}

uint32_t ReadWholeFile(const std::string& path, std::string& bytes, FileStamp& stamp) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32FromErrno(errno, kErrorReadFault);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    stamp = StampOf(st);
    bytes.clear();
    bytes.reserve(static_cast<size_t>(st.st_size));
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const uint32_t error = Win32FromErrno(errno, kErrorReadFault);
            close(fd);
            return error;
        }
        bytes.append(chunk.data(), static_cast<size_t>(n));
    }
    close(fd);
    return 0;
}

uint32_t ReplaceFileContents(const std::string& path, std::string_view bytes, FileStamp& stamp) {
    // Through a symbolic link the file it names is replaced, not the link.
    std::string target = path;
    struct stat old;
    bool hadOld = lstat(path.c_str(), &old) == 0;
    if (hadOld && S_ISLNK(old.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) target = resolved;
        hadOld = stat(target.c_str(), &old) == 0;
    }
    if (hadOld && S_ISDIR(old.st_mode)) return ERROR_ACCESS_DENIED;
    // Renaming over a file needs only the folder's permission; a file the
    // caller may not write stays as it is, as with an in-place write.
    if (hadOld && access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        return ERROR_ACCESS_DENIED;

    FileSizeSignalGuard signalGuard;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, hadOld ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return Win32FromErrno(errno, ERROR_WRITE_FAULT);
    }
    if (fd < 0) return ERROR_WRITE_FAULT;

    const auto fail = [&](int e) {
        close(fd);
        unlink(temporary.c_str());
        return Win32FromErrno(e, ERROR_WRITE_FAULT);
    };
    if (hadOld) {
        // Ownership is kept where the caller may give it away; otherwise the
        // new file is the caller's, as any rewrite of it would be.
        const int owned = fchown(fd, old.st_uid, old.st_gid);
        static_cast<void>(owned);
        fchmod(fd, old.st_mode & 07777);
    }
    if (!WriteAll(fd, bytes)) return fail(errno);
    if (fsync(fd) != 0) return fail(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) return fail(errno);
    if (close(fd) != 0) {
        const int e = errno;
        unlink(temporary.c_str());
        return Win32FromErrno(e, ERROR_WRITE_FAULT);
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        const int e = errno;
        unlink(temporary.c_str());
        return Win32FromErrno(e, ERROR_WRITE_FAULT);
    }
    SyncFolder(FolderOf(target));
    stamp = StampOf(st);
    return 0;
}

uint32_t CheckFolderOf(const std::string& path) {
    struct stat st;
    if (stat(FolderOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return 0;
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

void EnsureWindowsFolder(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return;
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (!prefix.empty()) mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos) break;
    }
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace profile::detail
