// Type library registration through oleaut32, from the library embedded in
// the module file (TYPELIB 1), or the .tlb beside it.
#include <vector>

#include "kit/com_ptr.h"
#include "module/registrar.h"

namespace comobjs {
namespace {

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

// The per-user forms are in oleaut32 but not in every SDK's headers.
using RegisterForUserFn = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterForUserFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

template <class Fn>
Fn OleautExport(const char* name) {
    HMODULE oleaut = GetModuleHandleA("oleaut32.dll");
    return oleaut ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(oleaut, name))) : nullptr;
}

HRESULT RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* path, OLECHAR* dir) {
    auto fn = OleautExport<RegisterForUserFn>("RegisterTypeLibForUser");
    return fn ? fn(lib, path, dir) : E_NOTIMPL;
}

HRESULT UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND kind) {
    auto fn = OleautExport<UnregisterForUserFn>("UnRegisterTypeLibForUser");
    return fn ? fn(libid, major, minor, lcid, kind) : E_NOTIMPL;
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

HRESULT RegisterModuleTypeLib(const RegistryRoot&, const WString& modulePath, bool perUser) noexcept {
    try {
        kit::ComPtr<ITypeLib> lib;
        HRESULT hr = LoadModuleTypeLib(modulePath, lib.put());
        if (FAILED(hr)) return hr;
        WString helpDir = modulePath;
        const size_t slash = helpDir.find_last_of(L"\\/");
        helpDir = slash == WString::npos ? WString() : helpDir.substr(0, slash);
        auto* path = const_cast<LPOLESTR>(modulePath.c_str());
        auto* dir = const_cast<LPOLESTR>(helpDir.c_str());
        return perUser ? RegisterTypeLibForUser(lib.get(), path, dir) : RegisterTypeLib(lib.get(), path, dir);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterModuleTypeLib(const RegistryRoot&, const WString& modulePath, bool perUser) noexcept {
    try {
        kit::ComPtr<ITypeLib> lib;
        HRESULT hr = LoadModuleTypeLib(modulePath, lib.put());
        if (FAILED(hr)) return hr;
        TLIBATTR* attr = nullptr;
        hr = lib->GetLibAttr(&attr);
        if (FAILED(hr)) return hr;
        const TLIBATTR a = *attr;
        lib->ReleaseTLibAttr(attr);
        hr = perUser ? UnRegisterTypeLibForUser(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind)
                     : UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
        // Nothing registered is not a failure of unregistration.
        if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED) hr = S_OK;
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace comobjs
