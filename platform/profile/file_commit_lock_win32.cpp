// The commit lock on Windows: a named mutex derived from the file's folder
// and name, and a handle on the file that denies writers (see
// platform/file_commit_lock.h).
#include <cstdio>
#include <string>

#include "platform/file_commit_lock.h"
#include "platform/profile/profile_win32_files.h"
#include "platform/windows_api.h"

namespace platform {

namespace {

HANDLE AsHandle(intptr_t value) noexcept { return reinterpret_cast<HANDLE>(value); }

// "<prefix>comobjs-commit-<volume>-<folder index>-<name hash>": the folder
// by its identity, so that every spelling of it (a drive letter, a share, a
// short name) gives one name; the file's own name upper-cased as the file
// system compares it.
bool MutexName(const std::string& path, const wchar_t* prefix, std::wstring& name, uint32_t& error) {
    const std::string folder = profile::detail::FolderOf(path);
    const HANDLE dir = CreateFileW(profile::detail::Wide(folder).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;  // the folder is what is missing
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(dir, &info);
    CloseHandle(dir);
    if (!known) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    const size_t slash = path.find_last_of("\\/");
    std::wstring base = profile::detail::Wide(slash == std::string::npos ? path : path.substr(slash + 1));
    if (!base.empty()) CharUpperBuffW(&base[0], static_cast<DWORD>(base.size()));
    uint64_t h = 0xCBF29CE484222325u;
    for (const wchar_t c : base) h = (h ^ static_cast<uint16_t>(c)) * 0x100000001B3u;
    wchar_t text[96];
    swprintf(text, sizeof text / sizeof text[0], L"comobjs-commit-%08lx-%08lx%08lx-%016llx",
             static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
             static_cast<unsigned long>(info.nFileIndexLow), static_cast<unsigned long long>(h));
    name = std::wstring(prefix) + text;
    return true;
}

}  // namespace

FileCommitLock::FileCommitLock(const std::string& path) noexcept { Take(path); }

FileCommitLock::~FileCommitLock() { Release(); }

void FileCommitLock::Take(const std::string& path) noexcept {
    try {
        target_ = path;
        std::wstring name;
        if (!MutexName(path, L"Global\\", name, error_)) return;
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        // A session that may not make global objects shares the lock with
        // its own session's processes only.
        if (!mutex && GetLastError() == ERROR_ACCESS_DENIED && MutexName(path, L"Local\\", name, error_))
            mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (!mutex) {
            error_ = GetLastError();
            return;
        }
        // An abandoned mutex (its holder ended mid-commit) is taken as free:
        // the file is whole, the holder's scratch file is left to clean.
        const DWORD waited = WaitForSingleObject(mutex, INFINITE);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            error_ = waited == WAIT_FAILED ? GetLastError() : ERROR_SHARING_VIOLATION;
            CloseHandle(mutex);
            return;
        }
        lock_ = reinterpret_cast<intptr_t>(mutex);
        // The file held open, sharing reads and deletion, not writes: a
        // writer that does not take the lock fails rather than be lost. A
        // writer in the middle of its write is waited for a little; after
        // that the check before the rename is what notices it.
        const std::wstring wide = profile::detail::Wide(path);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                hold_ = reinterpret_cast<intptr_t>(file);
                break;
            }
            if (GetLastError() != ERROR_SHARING_VIOLATION) break;
            Sleep(5);
        }
    } catch (...) {
        error_ = ERROR_NOT_ENOUGH_MEMORY;
    }
}

void FileCommitLock::LetGoOfTarget() noexcept {
    if (hold_ == -1) return;
    CloseHandle(AsHandle(hold_));
    hold_ = -1;
}

void FileCommitLock::Release() noexcept {
    LetGoOfTarget();
    if (lock_ == -1) return;
    ReleaseMutex(AsHandle(lock_));
    CloseHandle(AsHandle(lock_));
    lock_ = -1;
}

}  // namespace platform
