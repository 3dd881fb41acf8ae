// Dispatch through the type library. The library is looked up by LIBID,
// version 1.0 and the caller's locale; when that fails (nothing registered,
// or the registration does not cover the locale) the copy embedded in the
// module file serves, so every locale and registration-free use work.
#include <map>
#include <mutex>

#include "kit/com_ptr.h"
#include "kit/dispatch.h"
#include "kit/hresult.h"
#include "kit/module.h"

namespace kit {
namespace {

struct IidLess {
    bool operator()(const IID& a, const IID& b) const { return memcmp(&a, &b, sizeof(IID)) < 0; }
};

std::mutex g_lock;
std::map<IID, ITypeInfo*, IidLess>* g_cache = nullptr;

HRESULT LoadLibraryInfo(LCID lcid, ITypeLib** lib) {
    const TypeLibrary* typeLibrary = Module().GetTypeLibrary();
    if (!typeLibrary || !typeLibrary->library) return TYPE_E_CANTLOADLIBRARY;
    const LibraryInfo& info = *typeLibrary->library;
    HRESULT hr = LoadRegTypeLib(*info.libid, info.majorVersion, info.minorVersion, lcid, lib);
    if (SUCCEEDED(hr)) return hr;
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(Module().GetModuleInstance(), path, sizeof(path) / sizeof(path[0]));
    if (n == 0 || n >= sizeof(path) / sizeof(path[0])) return TYPE_E_CANTLOADLIBRARY;
    return LoadTypeLibEx(path, REGKIND_NONE, lib);
}

HRESULT GetInfo(REFIID iid, LCID lcid, ITypeInfo** out) noexcept {
    *out = nullptr;
    return Guard([&]() -> HRESULT {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_cache) g_cache = new std::map<IID, ITypeInfo*, IidLess>();
        auto it = g_cache->find(iid);
        if (it != g_cache->end()) {
            *out = it->second;
            (*out)->AddRef();
            return S_OK;
        }
        ComPtr<ITypeLib> lib;
        HRESULT hr = LoadLibraryInfo(lcid, lib.put());
        if (FAILED(hr)) return hr;
        ITypeInfo* info = nullptr;
        hr = lib->GetTypeInfoOfGuid(iid, &info);
        if (FAILED(hr)) return hr;
        // The cache keeps one reference for the life of the process.
        (*g_cache)[iid] = info;
        info->AddRef();
        *out = info;
        return S_OK;
    });
}

}  // namespace

HRESULT Dispatch::GetTypeInfo(REFIID iid, UINT index, LCID lcid, ITypeInfo** ppTInfo) noexcept {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return GetInfo(iid, lcid, ppTInfo);
}

HRESULT Dispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* ids) noexcept {
    ComPtr<ITypeInfo> info;
    HRESULT hr = GetInfo(iid, lcid, info.put());
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT Dispatch::Invoke(REFIID iid, IDispatch* self, DISPID id, LCID lcid, WORD flags,
                         DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr) noexcept {
    ComPtr<ITypeInfo> info;
    HRESULT hr = GetInfo(iid, lcid, info.put());
    if (FAILED(hr)) return hr;
    // Script hosts call property gets as methods (JScript's Enumerator asks
    // for _NewEnum that way); the type library's Invoke refuses that pairing.
    if (flags & DISPATCH_METHOD) flags |= DISPATCH_PROPERTYGET;
    return info->Invoke(self, id, flags, params, result, excep, argErr);
}

}  // namespace kit
