#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string>

#include <aclapi.h>

#include "platform/profile/profile_file_system.h"
#include "platform/profile/profile_text.h"
#include "platform/profile/profile_win32_files.h"
#include "platform/windows_api.h"

namespace profile::detail {

uint64_t Join(DWORD high, DWORD low) noexcept { return (static_cast<uint64_t>(high) << 32) | low; }

namespace {

FileStamp MakeStamp(DWORD sizeHigh, DWORD sizeLow, const FILETIME& created, const FILETIME& written) noexcept {
    FileStamp stamp;
    stamp.exists = true;
    stamp.identity = Join(created.dwHighDateTime, created.dwLowDateTime);
    stamp.size = Join(sizeHigh, sizeLow);
    stamp.modified = static_cast<int64_t>(Join(written.dwHighDateTime, written.dwLowDateTime));
    return stamp;
}

}  // namespace

FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) noexcept {
    return MakeStamp(info.nFileSizeHigh, info.nFileSizeLow, info.ftCreationTime, info.ftLastWriteTime);
}

FileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& data) noexcept {
    return MakeStamp(data.nFileSizeHigh, data.nFileSizeLow, data.ftCreationTime, data.ftLastWriteTime);
}

bool IsMissing(DWORD error) noexcept { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

DWORD RenameByHandle(HANDLE file, const std::wstring& target) noexcept {
    // FILE_RENAME_INFO with its Flags, laid out here so that the older
    // headers' form of it (a BOOLEAN in that place) does not matter.
    struct RenameInfo {
        DWORD flags;
        HANDLE root;
        DWORD length;
        WCHAR name[1];
    };
    const size_t bytes = sizeof(RenameInfo) + target.size() * sizeof(WCHAR);
    std::unique_ptr<unsigned char[]> room(new (std::nothrow) unsigned char[bytes]());
    if (!room) return ERROR_NOT_ENOUGH_MEMORY;
    auto* info = reinterpret_cast<RenameInfo*>(room.get());
    constexpr DWORD kReplaceIfExists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
    constexpr DWORD kPosixSemantics = 0x2;   // FILE_RENAME_FLAG_POSIX_SEMANTICS
    info->flags = kReplaceIfExists | kPosixSemantics;
    info->length = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::memcpy(info->name, target.data(), target.size() * sizeof(WCHAR));
    // FileRenameInfoEx, which the headers name only for newer targets.
    constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    if (SetFileInformationByHandle(file, kRenameInfoEx, info, static_cast<DWORD>(bytes))) return 0;
    return GetLastError();
}

namespace {

// Windows refuses to rename over a file that any handle holds open, even one
// that shares deleting. So this process's own looks at a file (its stats and
// reads) stand aside while a replace of that file puts the new version in
// place: a gate per path, shared by lookers, closed by the replace, which
// new lookers wait for so that a stream of them cannot hold it off. Other
// processes' readers are waited for by the retries of PutInPlace.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned lookers = 0;
    bool replacing = false;
};

class FileGates {
public:
    static FileGates& Instance() {
        static FileGates* const gates = new FileGates;  // never destroyed: used while the process ends
        return *gates;
    }

    class Look {
    public:
        explicit Look(const std::string& path) : gate_(Instance().For(path)) {
            std::unique_lock<std::mutex> lock(gate_.mutex);
            gate_.changed.wait(lock, [&] { return !gate_.replacing; });
            ++gate_.lookers;
        }
        ~Look() {
            std::lock_guard<std::mutex> lock(gate_.mutex);
            if (--gate_.lookers == 0) gate_.changed.notify_all();
        }
        Look(const Look&) = delete;
        Look& operator=(const Look&) = delete;

    private:
        Gate& gate_;
    };

    class Replace {
    public:
        explicit Replace(const std::string& path) : gate_(Instance().For(path)) {
            std::unique_lock<std::mutex> lock(gate_.mutex);
            gate_.changed.wait(lock, [&] { return !gate_.replacing; });
            gate_.replacing = true;
            gate_.changed.wait(lock, [&] { return gate_.lookers == 0; });
        }
        ~Replace() {
            std::lock_guard<std::mutex> lock(gate_.mutex);
            gate_.replacing = false;
            gate_.changed.notify_all();
        }
        Replace(const Replace&) = delete;
        Replace& operator=(const Replace&) = delete;

    private:
        Gate& gate_;
    };

private:
    // A fixed set, chosen by a hash of the case-folded path: two spellings of
    // one name that differ in case share a gate, and nothing grows with the
    // files used.
    static constexpr size_t kGates = 64;

    Gate& For(const std::string& path) noexcept { return gates_[FoldedHash(path) % kGates]; }

    Gate gates_[kGates];
};

bool IsScratchName(const std::wstring& name, const std::wstring& stem) noexcept {
    constexpr size_t kSuffix = 4;  // ".tmp"
    return name.size() > stem.size() + 2 + kSuffix &&
           CompareStringOrdinal(name.data(), static_cast<int>(stem.size()), stem.data(), static_cast<int>(stem.size()),
                                TRUE) == CSTR_EQUAL &&
           name.compare(stem.size(), 2, L".~") == 0 &&
           CompareStringOrdinal(name.data() + name.size() - kSuffix, kSuffix, L".tmp", kSuffix, TRUE) == CSTR_EQUAL;
}

// The folder part of `path` with its separator ("" for none), and the stem
// of its scratch and lock files.
void SplitForScratch(const std::string& path, std::string& folder, std::string& stem) {
    const size_t slash = path.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // NTFS takes 255 characters a name; the whole path must stay under
    // MAX_PATH too.
    const size_t room = MAX_PATH - 1 > folder.size() ? MAX_PATH - 1 - folder.size() : 0;
    stem = ScratchStem(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1),
                       room < 255 ? room : 255);
}

// Removes the scratch files of `target` that no writer holds. A writer keeps
// its scratch file open without sharing deletion until its rename, so a
// delete succeeds only for one a save left when it ended (a kill, a power
// cut), whichever process or machine it was.
void RemoveStaleScratchFiles(const std::string& target) {
    std::string folder, stem;
    SplitForScratch(target, folder, stem);
    const std::wstring wideFolder = Wide(folder);
    const std::wstring wideStem = Wide(stem);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((wideFolder + wideStem + L".~*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (IsScratchName(found.cFileName, wideStem)) DeleteFileW((wideFolder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool IsSharingError(DWORD error) noexcept {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Gives the scratch file what the file it replaces had: its attributes and
// its access rules, as ReplaceFileW would, through the scratch file's own
// handle (nobody else may open it). ReplaceFileW itself is not used: without
// a backup file Wine moves the old file aside first, so that for a moment
// there is no file at all, while a rename over it is atomic everywhere.
void CopyMetadata(const std::wstring& from, HANDLE to, DWORD attributes) noexcept {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes & kKept) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = attributes & kKept;
        SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic);
    }
    DWORD needed = 0;
    GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0 || needed > (1u << 20)) return;
    std::string buffer(needed, '\0');
    const auto descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(&buffer[0]);
    if (!GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, descriptor, needed, &needed)) return;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // An inherited rule set is what the scratch file has already.
    if (GetSecurityDescriptorControl(descriptor, &control, &revision) && !(control & SE_DACL_PROTECTED)) return;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) return;
    SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, dacl, nullptr);
}

// Gives the scratch file a last-write time later than that of the file it
// replaces, where the clock has not moved on between the two writes (one
// tick, or a step back of up to 2 s). Stamps tell versions apart by that
// time and their size: the creation time, the third, is the replaced file's
// where the file system carries it over to the name's new file (tunnelling).
// The smallest step the file system keeps: one tick (NTFS), 10 ms (exFAT),
// 2 s (FAT), each read back.
void WrittenAfter(HANDLE scratch, const FILETIME& replaced) noexcept {
    const int64_t before = static_cast<int64_t>(Join(replaced.dwHighDateTime, replaced.dwLowDateTime));
    constexpr int64_t kNear = int64_t{2} * 10000000;  // 100-ns ticks
    for (const int64_t step : {int64_t{1}, int64_t{100000}, kNear}) {
        FILE_BASIC_INFO basic;
        if (!GetFileInformationByHandleEx(scratch, FileBasicInfo, &basic, sizeof basic)) return;
        const int64_t now = basic.LastWriteTime.QuadPart;
        if (now > before || before - now > kNear) return;
        FILE_BASIC_INFO later = {};  // zeros: left as they are
        later.LastWriteTime.QuadPart = before + step;
        if (!SetFileInformationByHandle(scratch, FileBasicInfo, &later, sizeof later)) return;
    }
}

// Whether `target` is still the version `expected` names.
bool StillTheVersion(const std::wstring& target, const FileStamp& expected) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data))
        return IsMissing(GetLastError()) && !expected.exists;
    return expected.exists && StampOf(data) == expected;
}

// Whether the system renames by handle with POSIX semantics (replacing a
// file that others hold open with delete sharing); found out at first use.
std::atomic<bool> g_posixRenameMissing{false};

bool RenameUnsupported(DWORD error) noexcept {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

// How long a rename that meets a sharing violation (a reader or writer
// holding the target open without sharing deletion: kernel32's profile
// functions open it so) is tried again: 40 tries, 5 ms apart at first, then
// 25 ms, about 0.8 s in all; then the error is the save's.
constexpr int kRenameTries = 40;
DWORD RetryPause(int attempt) noexcept { return attempt < 10 ? 5 : 25; }

// Puts the flushed scratch file in place of `target`: by its handle where
// the system can, else (the handle closed first, `file` set to none) with
// MoveFileExW, write-through, this process's own lookers at `path` waiting
// at its gate during each attempt.
DWORD PutInPlace(HANDLE& file, const std::wstring& scratch, const std::wstring& target, const std::string& path,
                 platform::FileCommitLock* lock, const FileStamp* expected) noexcept {
    DWORD error = 0;
    for (int attempt = 0; attempt < kRenameTries; ++attempt) {
        if (attempt) Sleep(RetryPause(attempt));
        if (const uint32_t fault = ReplaceFault("rename")) return fault;
        if (file != INVALID_HANDLE_VALUE && !g_posixRenameMissing.load(std::memory_order_relaxed)) {
            error = RenameByHandle(file, target);
            if (error == 0) return 0;
            if (!RenameUnsupported(error)) {
                if (!IsSharingError(error)) break;
                continue;
            }
            g_posixRenameMissing.store(true, std::memory_order_relaxed);
        }
        if (file != INVALID_HANDLE_VALUE) {
            // MoveFileExW opens the scratch file itself, and cannot replace
            // a file that any handle holds open, even the lock's own.
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
            if (lock) lock->LetGoOfTarget();
        }
        {
            const FileGates::Replace closed(path);
            // Without the lock's handle a writer that takes no lock can get
            // in: the file is looked at again just before each attempt.
            if (expected && !StillTheVersion(target, *expected)) return platform::kErrorFileChanged;
            if (MoveFileExW(scratch.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return 0;
            error = GetLastError();
        }
        if (!IsSharingError(error)) break;
    }
    return error ? error : ERROR_WRITE_FAULT;
}

class Win32FileSystem final : public FileSystem {
public:
    FileStatus Stat(const std::string& path) override {
        FileStatus status;
        const std::wstring wide = Wide(path);
        const FileGates::Look look(path);
        // By name, holding no handle: a file that a reader holds open, even
        // for an instant, is one that a replace cannot rename over.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
            const DWORD error = GetLastError();
            status.state = IsMissing(error) ? FileState::Missing : FileState::Unusable;
            status.error = error;
            return status;
        }
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
            status.state = FileState::Unusable;
            status.error = ERROR_ACCESS_DENIED;
            return status;
        }
        status.state = FileState::Present;
        status.stamp = StampOf(data);
        return status;
    }

    uint32_t Read(const std::string& path, TextBytes& bytes, FileStamp& stamp) override {
        const std::wstring wide = Wide(path);
        const FileGates::Look look(path);
        // Every kind of sharing, so that a replace can rename over the file
        // while it is read; a writer that shares nothing (kernel32's profile
        // functions, as they write) is waited for as a rename waits, then
        // the read fails with the sharing violation.
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < kRenameTries && file == INVALID_HANDLE_VALUE; ++attempt) {
            if (attempt) Sleep(RetryPause(attempt));
            file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION) break;
        }
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return IsMissing(error) ? ERROR_FILE_NOT_FOUND : error;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
            CloseHandle(file);
            return ERROR_ACCESS_DENIED;
        }
        stamp = StampOf(info);
        if (stamp.size > kMaxFileBytes) {
            CloseHandle(file);
            return platform::kErrorFileTooLarge;
        }
        // At most the size the file had when it was opened.
        const size_t size = static_cast<size_t>(stamp.size);
        bytes.resize(size);
        size_t got = 0;
        while (got < size) {
            DWORD n = 0;
            const DWORD want = size - got > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size - got);
            if (!ReadFile(file, &bytes[got], want, &n, nullptr)) {
                const DWORD error = GetLastError();
                CloseHandle(file);
                return error;
            }
            if (n == 0) break;
            got += n;
        }
        bytes.resize(got);
        CloseHandle(file);
        return 0;
    }

    uint32_t ReplaceWith(const std::string& path, const std::string_view* pieces, size_t count, FileStamp& stamp,
                         const ReplaceCheck& check) override {
        const std::string& name = check.lock ? check.lock->target() : path;
        const std::wstring target = Wide(name);
        WIN32_FILE_ATTRIBUTE_DATA old;
        const bool replacing = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old);
        const DWORD oldAttributes = replacing ? old.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
        if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
            return ERROR_ACCESS_DENIED;
        if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY))
            return ERROR_ACCESS_DENIED;
        RemoveStaleScratchFiles(name);

        if (const uint32_t fault = ReplaceFault("create")) return fault;
        std::string folder, stem;
        SplitForScratch(name, folder, stem);
        static std::atomic<unsigned> counter{0};
        std::wstring scratch;
        // Open without sharing until the rename: no cleaner can delete it.
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
            scratch = Wide(folder + stem + ".~" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(counter++) + ".tmp");
            file = CreateFileW(scratch.c_str(),
                               GENERIC_WRITE | DELETE | WRITE_DAC | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return GetLastError();
        }
        if (file == INVALID_HANDLE_VALUE) return ERROR_WRITE_FAULT;

        const auto fail = [&](DWORD error) {
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            DeleteFileW(scratch.c_str());
            return error ? error : static_cast<DWORD>(ERROR_WRITE_FAULT);
        };
        for (size_t i = 0; i < count; ++i) {
            const char* p = pieces[i].data();
            size_t left = pieces[i].size();
            while (left > 0) {
                if (const uint32_t fault = ReplaceFault("write")) return fail(fault);
                const DWORD want = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
                DWORD wrote = 0;
                if (!WriteFile(file, p, want, &wrote, nullptr)) return fail(GetLastError());
                p += wrote;
                left -= wrote;
            }
        }
        if (const uint32_t fault = ReplaceFault("flush")) return fail(fault);
        if (!FlushFileBuffers(file)) return fail(GetLastError());
        if (replacing) {
            CopyMetadata(target, file, oldAttributes);
            WrittenAfter(file, old.ftLastWriteTime);
        }
        // The step before the rename (once the scratch file's own close).
        if (const uint32_t fault = ReplaceFault("close")) return fail(fault);
        if (check.expected) {
            if (const uint32_t fault = ReplaceFault("check")) return fail(fault);
            if (!StillTheVersion(target, *check.expected)) {
                fail(0);
                return platform::kErrorFileChanged;
            }
        }
        if (const DWORD error = PutInPlace(file, scratch, target, name, check.lock, check.expected)) return fail(error);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        const FileStatus now = Stat(name);
        stamp = now.stamp;
        return 0;
    }

    std::unique_ptr<platform::FileCommitLock> LockForCommit(const std::string& target, uint32_t& error) override {
        auto lock = std::make_unique<platform::FileCommitLock>(target);
        error = lock->error();
        return lock;
    }

    uint32_t CheckFolderOf(const std::string& path) override {
        const DWORD attributes = GetFileAttributesW(Wide(FolderOf(path)).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ERROR_PATH_NOT_FOUND;
        return 0;
    }

    void EnsureFolder(const std::string&) override {}
};

}  // namespace

}  // namespace profile::detail

platform::FileStamp platform::GetFileStamp(const char* path) noexcept {
    // By name, holding no handle (see Stat).
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !*path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return FileStamp();
    return profile::detail::StampOf(data);
}

namespace profile::detail {

FileSystem& SystemFileSystem() noexcept {
    static Win32FileSystem* const fs = new Win32FileSystem;
    return *fs;
}

bool IsBareFileName(std::string_view name) noexcept { return name.find_first_of("\\/") == std::string_view::npos; }

std::string WindowsFolder() {
    char buffer[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
    if (n == 0 || n > MAX_PATH) return "C:\\Windows";
    return std::string(buffer, n);
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    return path;
}

}  // namespace profile::detail
