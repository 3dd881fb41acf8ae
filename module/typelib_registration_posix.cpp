// Without oleaut32 the type library's registration is the keys that
// RegisterTypeLib writes (typelib_keys.cpp).
#include <vector>

#include "module/registrar.h"
#include "support/narrow_text.h"

namespace comobjs {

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
    return WriteTypeLibKeys(root, modulePath);
}

HRESULT UnregisterModuleTypeLib(const RegistryRoot& root, const WString&, bool) noexcept {
    return DeleteTypeLibKeys(root);
}

}  // namespace comobjs
