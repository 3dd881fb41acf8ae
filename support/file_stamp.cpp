#include "support/file_stamp.h"

// The one place where the stamp differs by system: the file index of an open
// handle on Windows, stat elsewhere.
#ifdef _WIN32

namespace comobjs {

FileStamp GetFileStamp(const char* path) noexcept {
    FileStamp stamp;
    if (!path || !*path) return stamp;
    // Access 0 asks for attributes only, and full sharing keeps writers unhindered.
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        BOOL ok = GetFileInformationByHandle(file, &info);
        CloseHandle(file);
        if (ok) {
            stamp.exists = true;
            stamp.volume = info.dwVolumeSerialNumber;
            stamp.identity = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            stamp.modified = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                  info.ftLastWriteTime.dwLowDateTime);
            return stamp;
        }
    }
    // Files that cannot be opened at all still have attributes worth comparing.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        stamp.exists = true;
        stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        stamp.modified = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                              data.ftLastWriteTime.dwLowDateTime);
    }
    return stamp;
}

}  // namespace comobjs

#else

#include <sys/stat.h>

namespace comobjs {

FileStamp GetFileStamp(const char* path) noexcept {
    FileStamp stamp;
    struct stat info;
    if (!path || !*path || stat(path, &info) != 0) return stamp;
    stamp.exists = true;
    stamp.volume = static_cast<uint64_t>(info.st_dev);
    stamp.identity = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<uint64_t>(info.st_size);
    stamp.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

}  // namespace comobjs

#endif
