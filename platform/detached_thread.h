// A thread that runs one piece of work and ends on its own, for work the
// caller waits for by other means than the thread's end (ending a thread
// takes a good part of a millisecond under Wine, its start as much again).
#pragma once

#include <new>

#include "platform/windows_api.h"

namespace platform {

using DetachedWork = void (*)(void* context) noexcept;

#ifdef _WIN32

namespace detached_thread_detail {

struct Start {
    DetachedWork work;
    void* context;
    HMODULE module;
};

// The thread holds the module its code is in until it has ended: the
// module may be released while the thread is still on its way out, and
// FreeLibraryAndExitThread lets it go from outside its code.
inline DWORD WINAPI Main(LPVOID parameter) {
    const Start start = *static_cast<Start*>(parameter);
    delete static_cast<Start*>(parameter);
    start.work(start.context);
    FreeLibraryAndExitThread(start.module, 0);
}

}  // namespace detached_thread_detail

// Starts work(context) on a thread of its own; false when none starts.
inline bool StartDetachedThread(DetachedWork work, void* context) noexcept {
    using namespace detached_thread_detail;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&Main)), &module))
        return false;
    Start* start = new (std::nothrow) Start{work, context, module};
    HANDLE thread = start ? CreateThread(nullptr, 0, Main, start, 0, nullptr) : nullptr;
    if (!thread) {
        delete start;
        FreeLibrary(module);
        return false;
    }
    CloseHandle(thread);
    return true;
}

#else

// The stand-in starts none: its callers do the work themselves (the one
// caller, the name index, has nothing to share out there).
inline bool StartDetachedThread(DetachedWork, void*) noexcept { return false; }

#endif

}  // namespace platform
