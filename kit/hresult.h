// One way to propagate HRESULTs, and the edge where C++ exceptions stop:
// every noexcept entry point that can throw runs its body in kit::Guard.
#pragma once

#include <new>

#include "platform/windows_api.h"

namespace kit {

// Maps the exception in flight to an HRESULT: no memory (bad_alloc, or a
// size past what a container can hold) is E_OUTOFMEMORY, anything else
// E_UNEXPECTED. Call only inside a catch block.
HRESULT CurrentExceptionToHResult() noexcept;

// Runs `body` (returning HRESULT) and converts any exception into an HRESULT.
template <class F>
HRESULT Guard(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return CurrentExceptionToHResult();
    }
}

// Where a RETURN_IF_FAILED saw a failure.
struct FailureInfo {
    HRESULT hr;
    const char* file;
    int line;
    const char* expression;
};
using FailureHook = void (*)(const FailureInfo& failure) noexcept;

// Installs the hook that failures are reported to (nullptr: none) and
// returns the previous one. Only code built with KIT_REPORT_FAILURES reports.
FailureHook SetFailureHook(FailureHook hook) noexcept;
void ReportFailure(HRESULT hr, const char* file, int line, const char* expression) noexcept;

}  // namespace kit

// Debug builds and tests report each failure with its place; otherwise the
// macro is a plain test and return.
#if !defined(NDEBUG) && !defined(KIT_REPORT_FAILURES)
#define KIT_REPORT_FAILURES 1
#endif

#if defined(KIT_REPORT_FAILURES) && KIT_REPORT_FAILURES
#define RETURN_IF_FAILED(expr)                                              \
    do {                                                                    \
        HRESULT kit_hr_ = (expr);                                           \
        if (FAILED(kit_hr_)) {                                              \
            ::kit::ReportFailure(kit_hr_, __FILE__, __LINE__, #expr);       \
            return kit_hr_;                                                 \
        }                                                                   \
    } while (0)
#else
#define RETURN_IF_FAILED(expr)                 \
    do {                                       \
        HRESULT kit_hr_ = (expr);              \
        if (FAILED(kit_hr_)) return kit_hr_;   \
    } while (0)
#endif

#define RETURN_IF_NULL_ALLOC(ptr)              \
    do {                                       \
        if ((ptr) == nullptr) return E_OUTOFMEMORY; \
    } while (0)
