// Keeps C++ exceptions from crossing the exported functions: each export that
// uses the standard library runs its body through one of these.
#pragma once

#include <new>

#include "platform/windows_api.h"

namespace complat {

template <class F>
HRESULT GuardHr(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// For Win32-style functions: `onFailure` is returned and `error` becomes the
// thread's last error when the body throws.
template <class R, class F>
R GuardWin32(R onFailure, F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_INVALID_FUNCTION);
    }
    return onFailure;
}

// For registry functions, which report their error as the result.
template <class F>
LONG GuardReg(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_INVALID_FUNCTION;
    }
}

}  // namespace complat
