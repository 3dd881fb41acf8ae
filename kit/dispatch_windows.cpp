// Dispatch through the type library. The library is looked up by LIBID,
// version 1.0 and the caller's locale; when that fails (nothing registered,
// or the registration does not cover the locale) the copy embedded in the
// module file serves, so every locale and registration-free use work.
//
// Type infos are kept per interface until the module ends. Beside each, the
// DISPIDs its GetIDsOfNames gave for single names: a late-bound call asks for
// the same few names again and again, and the type info's search costs more
// than the call. Each name is cached as the caller spelt it, with the answer
// the type info gave for that spelling, so the cache answers in every letter
// case exactly as the type info compares names; it is emptied when the
// user's locale (which the comparison may follow) changes.
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kit/com_ptr.h"
#include "kit/dispatch.h"
#include "kit/hresult.h"
#include "kit/module.h"

namespace kit {
namespace {

struct IidLess {
    bool operator()(const IID& a, const IID& b) const { return memcmp(&a, &b, sizeof(IID)) < 0; }
};

// The cache of one type info's names: few, so a list with each name's hash.
struct CachedName {
    size_t hash;
    std::wstring text;
    DISPID id;
};
constexpr size_t kCachedNamesPerInfo = 128;  // spellings beyond it are asked each time

struct CachedInfo {
    ITypeInfo* info = nullptr;  // one reference, released at Term
    LCID locale = 0;
    std::vector<CachedName> names;
};

std::mutex g_lock;
std::map<IID, CachedInfo, IidLess>* g_cache = nullptr;

size_t HashName(const OLECHAR* name) noexcept {
    size_t h = 2166136261u;
    for (; *name; ++name) h = (h ^ static_cast<size_t>(*name)) * 16777619u;
    return h;
}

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

// The cached entry of `iid`, loaded on first use; g_lock held. Throws
// std::bad_alloc.
HRESULT CachedInfoLocked(REFIID iid, LCID lcid, CachedInfo*& out) {
    if (!g_cache) g_cache = new std::map<IID, CachedInfo, IidLess>();
    auto it = g_cache->find(iid);
    if (it != g_cache->end()) {
        out = &it->second;
        return S_OK;
    }
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadLibraryInfo(lcid, lib.put());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> info;
    hr = lib->GetTypeInfoOfGuid(iid, info.put());
    if (FAILED(hr)) return hr;
    CachedInfo& entry = (*g_cache)[iid];
    entry.info = info.detach();
    out = &entry;
    return S_OK;
}

HRESULT GetInfo(REFIID iid, LCID lcid, ITypeInfo** out) noexcept {
    *out = nullptr;
    return Guard([&]() -> HRESULT {
        std::lock_guard<std::mutex> guard(g_lock);
        CachedInfo* entry = nullptr;
        RETURN_IF_FAILED(CachedInfoLocked(iid, lcid, entry));
        *out = entry->info;
        (*out)->AddRef();
        return S_OK;
    });
}

// The cached DISPID of one name: S_OK, or S_FALSE when it is not cached and
// `info` holds the type info to ask.
HRESULT CachedId(REFIID iid, LCID lcid, const OLECHAR* name, size_t hash, DISPID* id, ComPtr<ITypeInfo>& info) noexcept {
    return Guard([&]() -> HRESULT {
        std::lock_guard<std::mutex> guard(g_lock);
        CachedInfo* entry = nullptr;
        RETURN_IF_FAILED(CachedInfoLocked(iid, lcid, entry));
        const LCID locale = GetUserDefaultLCID();
        if (entry->locale != locale) {
            entry->names.clear();
            entry->locale = locale;
        }
        for (const CachedName& cached : entry->names) {
            if (cached.hash == hash && std::wcscmp(cached.text.c_str(), name) == 0) {
                *id = cached.id;
                return S_OK;
            }
        }
        info = ComPtr<ITypeInfo>(entry->info);
        return S_FALSE;
    });
}

void CacheId(REFIID iid, const OLECHAR* name, size_t hash, DISPID id, LCID locale) noexcept {
    Guard([&] {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_cache) return S_OK;
        auto it = g_cache->find(iid);
        if (it == g_cache->end() || it->second.locale != locale) return S_OK;
        std::vector<CachedName>& names = it->second.names;
        if (names.size() >= kCachedNamesPerInfo) return S_OK;
        for (const CachedName& cached : names) {
            if (cached.hash == hash && std::wcscmp(cached.text.c_str(), name) == 0) return S_OK;
        }
        names.push_back(CachedName{hash, name, id});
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
    if (count == 1 && names && names[0] && ids) {
        // A member's name alone, as late-bound calls ask: from the cache.
        const size_t hash = HashName(names[0]);
        const LCID locale = GetUserDefaultLCID();
        HRESULT hr = CachedId(iid, lcid, names[0], hash, ids, info);
        if (hr != S_FALSE) return hr;
        hr = info->GetIDsOfNames(names, count, ids);
        if (hr == S_OK) CacheId(iid, names[0], hash, ids[0], locale);
        return hr;
    }
    HRESULT hr = GetInfo(iid, lcid, info.put());
    if (FAILED(hr)) return hr;
    return info->GetIDsOfNames(names, count, ids);
}

void Dispatch::ReleaseCaches() noexcept {
    std::map<IID, CachedInfo, IidLess>* cache = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        cache = g_cache;
        g_cache = nullptr;
    }
    if (!cache) return;
    for (auto& entry : *cache) entry.second.info->Release();
    delete cache;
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
