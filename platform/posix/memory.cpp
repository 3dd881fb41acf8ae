// Heap blocks handed between caller and callee, and the interlocked counters.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/windows_api.h"

namespace {
std::atomic<LONG> g_localLive{0};
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    // A zero-byte request still yields a distinct block, as on Windows.
    void* block = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes ? uBytes : 1) : std::malloc(uBytes ? uBytes : 1);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    g_localLive.fetch_add(1, std::memory_order_relaxed);
    return block;
}

HLOCAL LocalFree(HLOCAL hMem) {
    if (hMem) {
        std::free(hMem);
        g_localLive.fetch_sub(1, std::memory_order_relaxed);
    }
    return nullptr;
}

LONG PlatformLocalLiveCount() { return g_localLive.load(std::memory_order_relaxed); }

LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

LONG InterlockedIncrement(LONG volatile* Addend) {
    return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* Addend) {
    return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
