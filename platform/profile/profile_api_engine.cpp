#include "platform/profile/profile_api_engine.h"

#include <new>

#include "platform/profile/profile_engine.h"
#include "platform/profile/profile_output.h"

namespace profile {

HRESULT EngineReadText(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR file, std::string& value) noexcept {
    if (!section || !key) return E_INVALIDARG;
    uint32_t error = 0;
    if (ReadValue(section, key, file, value, &error)) return S_OK;
    if (error == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
    if (error && error != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(error);
    try {
        const std::string_view fallback = detail::PrepareDefault(def, true);
        value.assign(fallback.data(), fallback.size());
        return S_OK;
    } catch (...) {
        value.clear();
        return E_OUTOFMEMORY;
    }
}

namespace {

HRESULT ResultOf(uint32_t error) noexcept {
    if (error == 0) return S_OK;
    return error == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(error);
}

}  // namespace

HRESULT EngineReadKeys(LPCSTR section, ProfileKey* keys, size_t count, LPCSTR file) noexcept {
    return ResultOf(ReadProfileKeys(section, keys, count, file));
}

HRESULT EngineReadKeyTexts(LPCSTR section, const LPCSTR* keys, size_t count, LPCSTR file, ProfileTexts& texts) noexcept {
    return ResultOf(ReadProfileKeyTexts(section, keys, count, file, texts));
}

HRESULT EngineReadKeyList(LPCSTR section, ProfileKeyList& keys, LPCSTR file, ProfileTexts& texts) noexcept {
    return ResultOf(ReadProfileKeyList(section, keys, file, texts));
}

}  // namespace profile
