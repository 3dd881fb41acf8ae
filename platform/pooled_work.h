// A piece of work handed to the system's thread pool, for work the caller
// waits for by other means than a thread's end. The pool keeps its threads
// for a while after their work: under Wine a thread made for the purpose
// runs about a millisecond after it is asked for, a kept one in about 20 µs.
#pragma once

#include <new>

#include "platform/windows_api.h"

namespace platform {

using PooledWork = void (*)(void* context) noexcept;

#ifdef _WIN32

namespace pooled_work_detail {

struct Job {
    PooledWork work;
    void* context;
};

inline VOID CALLBACK Run(PTP_CALLBACK_INSTANCE, PVOID parameter) {
    const Job job = *static_cast<Job*>(parameter);
    delete static_cast<Job*>(parameter);
    job.work(job.context);
}

}  // namespace pooled_work_detail

// Runs work(context) on one of the pool's threads; false when the pool
// takes none. The environment names the module this code is in, so that
// the pool holds it until the callback has returned: the module may be
// released while a callback is still on its way out.
inline bool SubmitPooledWork(PooledWork work, void* context) noexcept {
    using namespace pooled_work_detail;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&Run)), &module))
        return false;
    Job* job = new (std::nothrow) Job{work, context};
    if (!job) return false;
    TP_CALLBACK_ENVIRON environment;
    InitializeThreadpoolEnvironment(&environment);
    SetThreadpoolCallbackLibrary(&environment, module);
    const bool submitted = TrySubmitThreadpoolCallback(Run, job, &environment) != FALSE;
    DestroyThreadpoolEnvironment(&environment);
    if (!submitted) delete job;
    return submitted;
}

#else

// The stand-in runs none: its callers do the work themselves (the one
// caller, the name index, has nothing to share out there).
inline bool SubmitPooledWork(PooledWork, void*) noexcept { return false; }

#endif

}  // namespace platform
