// Type library registration through oleaut32, from the library embedded in
// the module file (TYPELIB 1), or the .tlb beside it.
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

HRESULT RegisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool perUser) noexcept {
    // Per user the keys are written directly: oleaut32's per-user form is not
    // in every SDK, and Wine's writes machine-wide.
    if (perUser) return WriteTypeLibKeys(root, modulePath, kPlatformKey);
    return kit::Guard([&]() -> HRESULT {
        kit::ComPtr<ITypeLib> lib;
        HRESULT hr = LoadModuleTypeLib(modulePath, lib.put());
        if (FAILED(hr)) return hr;
        WString helpDir = modulePath;
        const size_t slash = helpDir.find_last_of(L"\\/");
        helpDir = slash == WString::npos ? WString() : helpDir.substr(0, slash);
        auto* path = const_cast<LPOLESTR>(modulePath.c_str());
        auto* dir = const_cast<LPOLESTR>(helpDir.c_str());
        return RegisterTypeLib(lib.get(), path, dir);
    });
}

HRESULT UnregisterModuleTypeLib(const RegistryRoot& root, const WString& modulePath, bool perUser) noexcept {
    // UnRegisterTypeLib also removes the library's Interface keys from both
    // views; while the other width's module is registered they stay, and only
    // this width's path goes.
    if (perUser || OtherPlatformRegistered(root, kPlatformKey)) return DeleteTypeLibKeys(root, kPlatformKey);
    return kit::Guard([&]() -> HRESULT {
        kit::ComPtr<ITypeLib> lib;
        HRESULT hr = LoadModuleTypeLib(modulePath, lib.put());
        if (FAILED(hr)) return hr;
        TLIBATTR* attr = nullptr;
        hr = lib->GetLibAttr(&attr);
        if (FAILED(hr)) return hr;
        const TLIBATTR a = *attr;
        lib->ReleaseTLibAttr(attr);
        hr = UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
        // Nothing registered is not a failure of unregistration.
        if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED) hr = S_OK;
        return hr;
    });
}

}  // namespace comobjs
