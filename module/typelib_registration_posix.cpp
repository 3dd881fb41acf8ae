// Without oleaut32 the type library's registration is the keys that
// RegisterTypeLib writes (typelib_keys.cpp).
#include <vector>

#include "module/registrar.h"
#include "support/narrow_text.h"

namespace comobjs {
namespace {

// The stand-in registers the library under the key of the contract's system
// kind, as the 32-bit module does.
const WCHAR kPlatformKey[] = COMOBJS_W("win32");

}  // namespace

WString ModulePath(HINSTANCE module) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return WString();
        if (n < buffer.size()) {
            std::u16string wide = ToWide(buffer.data(), n);
            return WString(wide.begin(), wide.end());
        }
        buffer.resize(buffer.size() * 2);
    }
}

HRESULT RegisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool) noexcept {
    return WriteTypeLibKeys(root, modulePath, kPlatformKey);
}

HRESULT UnregisterModuleTypeLib(const RegistryRoot& root, const WString&, bool) noexcept {
    return DeleteTypeLibKeys(root, kPlatformKey);
}

}  // namespace comobjs
