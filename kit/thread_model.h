// Reference counting and locking policies for object roots. The
// single-threaded model counts without atomic operations; the multi-threaded
// one uses interlocked counters and carries a real critical section.
#pragma once

#include <mutex>

#include "platform/windows_api.h"

namespace kit {

class FakeCriticalSection {
public:
    HRESULT Init() noexcept { return S_OK; }
    void Lock() noexcept {}
    void Unlock() noexcept {}
};

class CriticalSection {
public:
    HRESULT Init() noexcept { return S_OK; }
    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }

private:
    std::mutex m_;
};

struct CComSingleThreadModel {
    static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(++*p); }
    static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(--*p); }
    using AutoCriticalSection = FakeCriticalSection;
};

struct CComMultiThreadModel {
    static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(InterlockedIncrement(p)); }
    static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(InterlockedDecrement(p)); }
    using AutoCriticalSection = CriticalSection;
};

}  // namespace kit
