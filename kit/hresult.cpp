/*
 * Turns the exception in flight into an HRESULT and hands failures to one shared hook, swapped and
 * read atomically.
 */
#include "kit/hresult.h"

#include <atomic>
#include <stdexcept>

namespace kit {
namespace {

std::atomic<FailureHook> g_failureHook{nullptr};

}  // namespace

HRESULT CurrentExceptionToHResult() noexcept {
    try {
        // Rethrowing lets the handlers match the exception's type; with none in flight it would
        // end in std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

FailureHook SetFailureHook(FailureHook hook) noexcept {
    return g_failureHook.exchange(hook);
}

void ReportFailure(HRESULT hr, const char* file, int line, const char* expression) noexcept {
    if (FailureHook hook = g_failureHook.load(std::memory_order_acquire)) hook({hr, file, line, expression});
}

}  // namespace kit
