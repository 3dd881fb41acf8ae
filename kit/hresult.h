// One way to propagate HRESULTs, and the edge where C++ exceptions stop:
// every interface method that can throw wraps its body in KIT_CATCH_RETURN.
#pragma once

#include <new>

#include "platform/windows_api.h"

#define RETURN_IF_FAILED(expr)                 \
    do {                                       \
        HRESULT kit_hr_ = (expr);              \
        if (FAILED(kit_hr_)) return kit_hr_;   \
    } while (0)

#define RETURN_HR_IF(hr, cond)                 \
    do {                                       \
        if (cond) return (hr);                 \
    } while (0)

#define RETURN_IF_NULL_ALLOC(ptr)              \
    do {                                       \
        if ((ptr) == nullptr) return E_OUTOFMEMORY; \
    } while (0)

namespace kit {

// Maps the exception in flight to an HRESULT; call only inside a catch block.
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

}  // namespace kit

#define KIT_TRY try {
#define KIT_CATCH_RETURN \
    }                    \
    catch (...) { return ::kit::CurrentExceptionToHResult(); }
