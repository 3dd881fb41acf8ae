#include "platform/profile/profile_api_engine.h"

#include <new>
#include <vector>

#include "platform/profile/profile_engine.h"
#include "platform/profile/profile_output.h"

namespace profile {

HRESULT EngineReadText(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR file, std::string& value) noexcept {
    if (!section || !key) return E_INVALIDARG;
    uint32_t error = 0;
    if (ReadValue(section, key, file, value, &error)) return S_OK;
    if (error == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
    try {
        const std::string_view fallback = detail::PrepareDefault(def, true);
        value.assign(fallback.data(), fallback.size());
        return S_OK;
    } catch (...) {
        value.clear();
        return E_OUTOFMEMORY;
    }
}

HRESULT EngineReadKeys(LPCSTR section, ProfileKey* keys, size_t count, LPCSTR file) noexcept {
    try {
        std::vector<KeyRequest> requests(count);
        for (size_t i = 0; i < count; ++i) requests[i].key = keys[i].key;
        const uint32_t error = ReadKeys(section, requests.data(), count, file);
        for (size_t i = 0; i < count; ++i) keys[i].value.swap(requests[i].value);
        return error ? E_OUTOFMEMORY : S_OK;
    } catch (...) {
        for (size_t i = 0; i < count; ++i) keys[i].value.clear();
        return E_OUTOFMEMORY;
    }
}

}  // namespace profile
