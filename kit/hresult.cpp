#include "kit/hresult.h"

#include <exception>
#include <system_error>

namespace kit {

HRESULT CurrentExceptionToHResult() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    } catch (const std::system_error& e) {
        return e.code().value() ? HRESULT_FROM_WIN32(static_cast<unsigned long>(e.code().value())) : E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace kit
