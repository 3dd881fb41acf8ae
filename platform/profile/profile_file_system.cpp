#include "platform/profile/profile_file_system.h"

#include <atomic>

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

}  // namespace profile::detail
