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

}  // namespace platform
