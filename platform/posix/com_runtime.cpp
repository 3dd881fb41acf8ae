// COM activation: class objects registered at run time first, then in-process
// servers named by the registry (HKCR\CLSID\{clsid}\InprocServer32), loaded
// once and kept until CoFreeUnusedLibraries finds them unused. Apartments are
// not modelled beyond the per-thread initialisation count: every object is
// called directly on the caller's thread.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hex_digits.h"
#include "platform/posix/boundary.h"
#include "platform/windows_api.h"

namespace {

// ---- initialisation ----

struct ThreadInit {
    // Successful initialisations not yet undone on this thread; model has meaning only while this
    // is above zero.
    ULONG count = 0;
    DWORD model = 0;
};
thread_local ThreadInit t_init;
// Number of threads, not calls: a thread adds one on its first multithreaded initialisation and
// takes it back when its own count returns to zero.
std::atomic<LONG> g_multithreadedThreads{0};

// A thread that has not initialised COM may still use it while any thread is
// in the multithreaded apartment, as on Windows.
bool ComUsable() { return t_init.count > 0 || g_multithreadedThreads.load() > 0; }

// ---- run-time registrations ----

struct Registration {
    // Handed to the registrant and later used by CoRevokeClassObject to find this entry. Numbering
    // starts at 1, and 0 is what a failed registration reports.
    DWORD cookie;
    CLSID clsid;
    // The list owns one reference, taken on registration and released on revocation.
    IUnknown* object;
    DWORD context;
};

std::mutex g_registrationMutex;
// Allocated once and not deleted, so the list is still usable while static objects are being
// destroyed. Access it with g_registrationMutex held.
std::vector<Registration>& Registrations() {
    static auto* list = new std::vector<Registration>();
    return *list;
}
DWORD g_nextCookie = 1;

// The registered class object for `clsid` with a reference for the caller, or null.
IUnknown* RegisteredObject(REFCLSID clsid, DWORD context) {
    // The reference is taken under the lock; otherwise another thread could revoke the entry and
    // destroy the object between the search and AddRef.
    std::lock_guard<std::mutex> lock(g_registrationMutex);
    for (const Registration& r : Registrations()) {
        // One shared context bit is enough, and with several matches the earliest registration
        // wins.
        if (r.clsid == clsid && (r.context & context)) {
            r.object->AddRef();
            return r.object;
        }
    }
    return nullptr;
}

// ---- registry ----

void FormatGuid(REFGUID guid, char16_t* out) { StringFromGUID2(guid, out, 39); }

// The default value of HKCR\<path>, or false when the key or value is missing.
bool ReadClassesValue(const std::u16string& path, std::u16string* value) {
    // Reads in two steps: the first query gives type and size, the second fetches the data. If the
    // value grows in between, the second query fails and the result is false. On failure *value is
    // left as it was.
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    bool ok = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    std::u16string text;
    if (ok) {
        // The size is in bytes and is rounded up to whole units, so an odd size of 7 still gets
        // room for 4 units. Stored text may or may not carry its terminator, hence the trimming of
        // trailing NULs further down.
        text.assign((size + 1) / 2, u'\0');
        ok = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(&text[0]), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (!ok) return false;
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    *value = text;
    return true;
}

// Builds a path below HKEY_CLASSES_ROOT, such as CLSID\{...}\ProgID; a null subKey gives the key
// of the class itself.
std::u16string ClsidKey(REFCLSID clsid, const char16_t* subKey) {
    char16_t text[39];
    FormatGuid(clsid, text);
    std::u16string path = u"CLSID\\";
    path += text;
    if (subKey) {
        path += u"\\";
        path += subKey;
    }
    return path;
}

// ---- in-process servers ----

typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*CanUnloadNowFn)();

struct Server {
    // The search key, compared byte for byte: two spellings of one path make two entries, each
    // with its own load reference.
    std::string path;
    HMODULE module;
    GetClassObjectFn getClassObject;
    // Null when the server does not export it; FreeUnusedServers then keeps the module loaded.
    CanUnloadNowFn canUnloadNow;
};

// Held while a server's exports run, so that CoFreeUnusedLibraries cannot
// unload a module in use; recursive because a server may create objects of
// other servers from inside its exports.
std::recursive_mutex g_serverMutex;
std::vector<Server>& Servers() {
    static auto* list = new std::vector<Server>();
    return *list;
}

// Module paths are narrow text in the ANSI code page, as GetModuleFileNameA gave them.
std::string NarrowPath(const std::u16string& wide) {
    // WideCharToMultiByte rejects a length of zero, so empty text is answered here.
    if (wide.empty()) return std::string();
    // First call measures, second fills. The explicit length means that n counts no NUL;
    // std::string supplies its own. If measuring fails, the result is empty.
    INT n = WideCharToMultiByte(CP_ACP, 0, wide.data(), INT(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), INT(wide.size()), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

// Call with g_serverMutex held.
HRESULT FindServer(const std::string& path, Server** server) {
    // The pointer handed back points into the vector, so it is valid only until the list next
    // grows or shrinks.
    for (Server& s : Servers()) {
        if (s.path == path) {
            *server = &s;
            return S_OK;
        }
    }
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        // The module is not in the list yet, so this load reference has to be dropped here.
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFn>(GetProcAddress(module, "DllCanUnloadNow"));
    try {
        Servers().push_back(Server{path, module, getClassObject, canUnloadNow});
    } catch (...) {
        // If the list cannot grow, nobody would remember the module; the reference is given back
        // before the exception travels on.
        FreeLibrary(module);
        throw;
    }
    *server = &Servers().back();
    return S_OK;
}

HRESULT ServerClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    std::u16string path;
    // The registry is read before the lock is taken, so g_serverMutex covers just the list and the
    // server's own code.
    if (!ReadClassesValue(ClsidKey(rclsid, u"InprocServer32"), &path) || path.empty()) return REGDB_E_CLASSNOTREG;
    std::lock_guard<std::recursive_mutex> lock(g_serverMutex);
    Server* server = nullptr;
    HRESULT hr = FindServer(NarrowPath(path), &server);
    if (FAILED(hr)) return hr;
    GetClassObjectFn getClassObject = server->getClassObject;  // the list may grow during the call
    // Runs with the lock still held. The server may call back into CoCreateInstance on this
    // thread, which is why the mutex has to be recursive.
    return getClassObject(rclsid, riid, ppv);
}

// Declared early because CoFreeUnusedLibraries calls it before its definition.
void FreeUnusedServers();

}  // namespace

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    // Only the apartment bit decides the model; other option bits in dwCoInit are ignored.
    DWORD model = (dwCoInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    if (t_init.count > 0) {
        // The count is unchanged on this path, so such a call must not be paired with
        // CoUninitialize. S_FALSE below did count and needs its pair.
        if (t_init.model != model) return RPC_E_CHANGED_MODE;
        ++t_init.count;
        return S_FALSE;
    }
    t_init.count = 1;
    t_init.model = model;
    if (model == COINIT_MULTITHREADED) ++g_multithreadedThreads;
    return S_OK;
}

void CoUninitialize() {
    if (t_init.count == 0) return;
    // After two multithreaded initialisations the first call leaves 1 and the second reaches 0,
    // and only then does the thread leave the global count. Surplus calls are ignored above.
    if (--t_init.count == 0 && t_init.model == COINIT_MULTITHREADED) --g_multithreadedThreads;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD, LPDWORD lpdwRegister) {
    return complat::GuardHr([&]() -> HRESULT {
        if (!pUnk || !lpdwRegister) return E_INVALIDARG;
        *lpdwRegister = 0;
        if (!ComUsable()) return CO_E_NOTINITIALIZED;
        std::lock_guard<std::mutex> lock(g_registrationMutex);
        // Makes room before the reference is taken, so push_back cannot run out of memory after
        // AddRef and leak the object.
        Registrations().reserve(Registrations().size() + 1);
        DWORD cookie = g_nextCookie++;
        pUnk->AddRef();
        Registrations().push_back(Registration{cookie, rclsid, pUnk, dwClsContext});
        *lpdwRegister = cookie;
        return S_OK;
    });
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    IUnknown* revoked = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registrationMutex);
        auto& list = Registrations();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->cookie == dwRegister) {
                revoked = it->object;
                list.erase(it);
                break;
            }
        }
    }
    // An unknown or already revoked cookie ends here, because its entry is gone from the list.
    if (!revoked) return E_INVALIDARG;
    revoked->Release();  // outside the lock: the object's destructor may call back
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    return complat::GuardHr([&]() -> HRESULT {
        if (!ppv) return E_INVALIDARG;
        *ppv = nullptr;
        if (!ComUsable()) return CO_E_NOTINITIALIZED;
        if (IUnknown* registered = RegisteredObject(rclsid, dwClsContext)) {
            // A successful QueryInterface gives the caller its own reference, so the temporary one
            // from RegisteredObject is released either way. A failure is returned as it is,
            // without trying the registry.
            HRESULT hr = registered->QueryInterface(riid, ppv);
            registered->Release();
            return hr;
        }
        // Only in-process servers exist here.
        if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
        return ServerClassObject(rclsid, riid, ppv);
    });
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An outer object must ask for IUnknown, since aggregation needs the inner object's own
    // IUnknown to control its lifetime.
    if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    // The factory may come from a run-time registration or a loaded server; from here on both are
    // handled alike.
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    // A factory could leave a value behind on failure; callers can rely on null.
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

void CoFreeUnusedLibraries() {
    try {
        FreeUnusedServers();
    } catch (...) {
        // Nothing is unloaded this time; the next call tries again.
    }
}

namespace {

void FreeUnusedServers() {
    std::lock_guard<std::recursive_mutex> lock(g_serverMutex);
    auto& servers = Servers();
    for (size_t k = 0; k < servers.size();) {
        // Both values are copied because canUnloadNow may re-enter this code on the same thread
        // and change the list. The index and the module are therefore checked again before
        // erasing.
        CanUnloadNowFn canUnloadNow = servers[k].canUnloadNow;
        HMODULE module = servers[k].module;
        if (canUnloadNow && canUnloadNow() == S_OK && k < servers.size() && servers[k].module == module) {
            // Erased before the library is freed, so code that runs during unloading does not find
            // the entry. The next server moves into slot k, so k is not advanced.
            servers.erase(servers.begin() + long(k));
            FreeLibrary(module);
        } else {
            ++k;
        }
    }
}

}  // namespace

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    return complat::GuardHr([&]() -> HRESULT {
        if (!lplpszProgID) return E_INVALIDARG;
        *lplpszProgID = nullptr;
        std::u16string progId;
        if (!ReadClassesValue(ClsidKey(clsid, u"ProgID"), &progId)) return REGDB_E_CLASSNOTREG;
        // The caller owns the returned text and frees it with CoTaskMemFree. The extra unit is for
        // the NUL.
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((progId.size() + 1) * sizeof(OLECHAR)));
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(copy, progId.c_str(), (progId.size() + 1) * sizeof(OLECHAR));
        *lplpszProgID = copy;
        return S_OK;
    });
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    return complat::GuardHr([&]() -> HRESULT {
        if (!lpszProgID || !lpclsid) return E_INVALIDARG;
        *lpclsid = GUID_NULL;
        std::u16string path = lpszProgID;
        // A backslash would make the name reach into a deeper key instead of naming one ProgID.
        if (path.empty() || path.find(u'\\') != std::u16string::npos) return CO_E_CLASSSTRING;
        path += u"\\CLSID";
        std::u16string text;
        // The brace test also stops recursion: CLSIDFromString sends unbraced text back to this
        // function, so registry values naming each other could otherwise loop without end.
        if (!ReadClassesValue(path, &text) || text.empty() || text[0] != u'{') return CO_E_CLASSSTRING;
        return CLSIDFromString(text.c_str(), lpclsid);
    });
}

namespace {

// Matches the one shape {8-4-4-4-12} from left to right. A NUL differs from every expected mark
// and the first mismatch returns, so indexing does not run past the end. On failure *guid may be
// partly filled.
bool ParseGuid(LPCOLESTR s, GUID* guid) {
    using platform::ReadHexDigits;
    const std::u16string_view text(s);
    size_t pos = 0;
    uint32_t v;
    if (s[pos++] != u'{') return false;
    if (!ReadHexDigits(text, &pos, 8, &v)) return false;
    guid->Data1 = v;
    if (s[pos++] != u'-' || !ReadHexDigits(text, &pos, 4, &v)) return false;
    guid->Data2 = uint16_t(v);
    if (s[pos++] != u'-' || !ReadHexDigits(text, &pos, 4, &v)) return false;
    guid->Data3 = uint16_t(v);
    if (s[pos++] != u'-') return false;
    for (int k = 0; k < 8; ++k) {
        // The fourth group is the first two bytes of Data4, so the last hyphen comes before byte
        // 2.
        if (k == 2 && s[pos++] != u'-') return false;
        if (!ReadHexDigits(text, &pos, 2, &v)) return false;
        guid->Data4[k] = uint8_t(v);
    }
    // The NUL must follow the brace at once; trailing text makes the string invalid.
    return s[pos++] == u'}' && s[pos] == 0;
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    *pclsid = GUID_NULL;
    if (!lpsz) return S_OK;  // no text is the null class, as on Windows
    if (lpsz[0] != u'{') return CLSIDFromProgID(lpsz, pclsid);
    // Parsed into a local so that a malformed string leaves *pclsid at GUID_NULL rather than half
    // written.
    GUID guid;
    if (!ParseGuid(lpsz, &guid)) return CO_E_CLASSSTRING;
    *pclsid = guid;
    return S_OK;
}

INT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, INT cchMax) {
    // The count includes the NUL; a shorter buffer is left untouched.
    if (!lpsz || cchMax < 39) return 0;
    static const char digits[] = "0123456789ABCDEF";
    size_t pos = 0;
    auto put = [&](uint32_t value, int count) {
        // Writes the highest digit first and keeps leading zeros: 0x0A1B with count 4 uses shifts
        // 12, 8, 4 and 0 and gives 0A1B.
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4) lpsz[pos++] = char16_t(digits[(value >> shift) & 0xF]);
    };
    lpsz[pos++] = u'{';
    put(rguid.Data1, 8);
    lpsz[pos++] = u'-';
    put(rguid.Data2, 4);
    lpsz[pos++] = u'-';
    put(rguid.Data3, 4);
    lpsz[pos++] = u'-';
    for (int k = 0; k < 8; ++k) {
        if (k == 2) lpsz[pos++] = u'-';
        // Data4 is written byte by byte in memory order, matching how ParseGuid reads it.
        put(rguid.Data4[k], 2);
    }
    lpsz[pos++] = u'}';
    lpsz[pos] = 0;
    return 39;
}
