#include <atomic>
#include <string>

#include "platform/profile/profile_file_system.h"
#include "platform/windows_api.h"

namespace profile::detail {

namespace {

uint64_t Join(DWORD high, DWORD low) noexcept { return (static_cast<uint64_t>(high) << 32) | low; }

FileStamp StampOf(const FILETIME& created, const FILETIME& written, DWORD sizeHigh, DWORD sizeLow) noexcept {
    FileStamp stamp;
    stamp.identity = Join(created.dwHighDateTime, created.dwLowDateTime);
    stamp.size = Join(sizeHigh, sizeLow);
    stamp.modified = static_cast<int64_t>(Join(written.dwHighDateTime, written.dwLowDateTime));
    return stamp;
}

bool IsMissing(DWORD error) noexcept { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string TemporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".~" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".tmp";
}

}  // namespace

FileStatus StatFile(const std::string& path) {
    FileStatus status;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        status.state = IsMissing(error) ? FileState::Missing : FileState::Unusable;
        status.error = error;
        return status;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        status.state = FileState::Unusable;
        status.error = ERROR_ACCESS_DENIED;
        return status;
    }
    status.state = FileState::Present;
    status.stamp = StampOf(data.ftCreationTime, data.ftLastWriteTime, data.nFileSizeHigh, data.nFileSizeLow);
    return status;
}

uint32_t ReadWholeFile(const std::string& path, std::string& bytes, FileStamp& stamp) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return IsMissing(error) ? ERROR_FILE_NOT_FOUND : error;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error;
    }
    stamp = StampOf(info.ftCreationTime, info.ftLastWriteTime, info.nFileSizeHigh, info.nFileSizeLow);
    bytes.clear();
    bytes.reserve(static_cast<size_t>(stamp.size));
    char chunk[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            return error;
        }
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    return 0;
}

uint32_t ReplaceFileContents(const std::string& path, std::string_view bytes, FileStamp& stamp) {
    const DWORD oldAttributes = GetFileAttributesA(path.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_ACCESS_DENIED;

    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryNameFor(path);
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE) return ERROR_WRITE_FAULT;

    const auto fail = [&](DWORD error) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileA(temporary.c_str());
        return error;
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD want = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!WriteFile(file, p, want, &wrote, nullptr)) return fail(GetLastError());
        p += wrote;
        left -= wrote;
    }
    if (!FlushFileBuffers(file)) return fail(GetLastError());
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & kKept))
        SetFileAttributesA(path.c_str(), oldAttributes & (kKept | FILE_ATTRIBUTE_ARCHIVE));
    const FileStatus now = StatFile(path);
    stamp = now.stamp;
    return 0;
}

uint32_t CheckFolderOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(FolderOf(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_PATH_NOT_FOUND;
    return 0;
}

bool IsBareFileName(std::string_view name) noexcept { return name.find_first_of("\\/") == std::string_view::npos; }

std::string WindowsFolder() {
    char buffer[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
    if (n == 0 || n > MAX_PATH) return "C:\\Windows";
    return std::string(buffer, n);
}

void EnsureWindowsFolder(const std::string&) {}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    return path;
}

}  // namespace profile::detail
