#include "platform/profile/profile_file_system.h"

#include <atomic>

#include "platform/file_replace.h"

namespace profile::detail {

namespace {

std::atomic<FileSystem*> g_override{nullptr};
std::atomic<ReplaceFaultHook> g_faultHook{nullptr};
std::atomic<void*> g_faultContext{nullptr};

}  // namespace

FileSystem& ActiveFileSystem() noexcept {
    FileSystem* fs = g_override.load(std::memory_order_acquire);
    return fs ? *fs : SystemFileSystem();
}

void SetFileSystemForTesting(FileSystem* fs) noexcept { g_override.store(fs, std::memory_order_release); }

void SetReplaceFaultHookForTesting(ReplaceFaultHook hook, void* context) noexcept {
    g_faultContext.store(context, std::memory_order_relaxed);
    g_faultHook.store(hook, std::memory_order_release);
}

uint32_t ReplaceFault(const char* step) noexcept {
    const ReplaceFaultHook hook = g_faultHook.load(std::memory_order_acquire);
    return hook ? hook(step, g_faultContext.load(std::memory_order_relaxed)) : 0;
}

std::string ScratchStem(std::string_view base, size_t most) {
    // Room for what follows the stem: ".~<pid>-<n>.tmp" or ".~lock".
    constexpr size_t kSuffixRoom = 32;
    if (base.size() + kSuffixRoom <= most) return std::string(base);
    uint64_t h = 0xCBF29CE484222325u;
    for (const char c : base) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    static const char kDigits[] = "0123456789abcdef";
    std::string stem(base.substr(0, most > kSuffixRoom + 17 ? most - kSuffixRoom - 17 : 0));
    stem += '~';
    for (int shift = 60; shift >= 0; shift -= 4) stem += kDigits[(h >> shift) & 15];
    return stem;
}

ResolvedName ResolveFileName(const char* file) {
    const std::string_view name = file ? file : "win.ini";
    ResolvedName resolved;
    if (name.empty()) return resolved;
    if (IsBareFileName(name)) {
        resolved.windowsFolder = WindowsFolder();
        resolved.path = JoinPath(resolved.windowsFolder, name);
    } else {
        resolved.path = std::string(name);
    }
    return resolved;
}

}  // namespace profile::detail

namespace platform {

uint32_t ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileStamp* stamp) noexcept {
    try {
        FileStamp written;
        const uint32_t error = profile::detail::SystemFileSystem().Replace(path, bytes, written);
        if (stamp) *stamp = error ? FileStamp() : written;
        return error;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

uint32_t ReplaceLockedFile(FileCommitLock& lock, std::string_view bytes, const FileStamp& read,
                           FileStamp* stamp) noexcept {
    if (lock.error()) return lock.error();
    try {
        FileStamp written;
        profile::detail::ReplaceCheck check;
        check.expected = &read;
        check.lock = &lock;
        const uint32_t error = profile::detail::SystemFileSystem().Replace(lock.target(), bytes, written, check);
        if (stamp) *stamp = error ? FileStamp() : written;
        return error;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace platform
