// Type library registration of the library embedded in the module file
// (TYPELIB 1), or the .tlb beside it.
#include <vector>

#include "kit/com_ptr.h"
#include "kit/hresult.h"
#include "module/registrar.h"

namespace comobjs {
namespace {

// The key of the library's system kind, as RegisterTypeLib names it.
const WCHAR* const kPlatformKey = sizeof(void*) == 8 ? L"win64" : L"win32";

HRESULT LoadModuleTypeLib(const WString& modulePath, ITypeLib** lib) {
    HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, lib);
    if (SUCCEEDED(hr)) return hr;
    WString tlb = modulePath;
    const size_t dot = tlb.find_last_of(L'.');
    const size_t slash = tlb.find_last_of(L"\\/");
    if (dot != WString::npos && (slash == WString::npos || dot > slash)) tlb.erase(dot);
    tlb += L".tlb";
    return LoadTypeLibEx(tlb.c_str(), REGKIND_NONE, lib);
}

}  // namespace

WString ModulePath(HINSTANCE module) {
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return WString();
        if (n < buffer.size()) return WString(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// The keys are written from the registration table, per machine as per
// user, rather than by RegisterTypeLib: that writes Interface keys of its own
// for the dual interfaces (the type library's marshaler, in Wine in both
// registry views) over the module's proxy/stub keys, and UnRegisterTypeLib
// removes them from both views. The library is loaded first, so that a
// module without it is not registered as having one.
HRESULT RegisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool) noexcept {
    return kit::Guard([&]() -> HRESULT {
        kit::ComPtr<ITypeLib> lib;
        HRESULT hr = LoadModuleTypeLib(modulePath, lib.put());
        if (FAILED(hr)) return hr;
        return WriteTypeLibKeys(root, modulePath, kPlatformKey);
    });
}

// Only this width's paths go; the keys both widths share stay while the
// other width is registered.
HRESULT UnregisterModuleTypeLib(const RegistryRoot& root, const WString&, bool) noexcept {
    return DeleteTypeLibKeys(root, kPlatformKey);
}

}  // namespace comobjs
