// Loading modules with the dynamic loader. A module's handle is its load base
// (dladdr's dli_fbase); LoadLibraryA keeps the loader handle for each base so
// that GetProcAddress and FreeLibrary find it again.
#include <dlfcn.h>

#include <atomic>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/posix/boundary.h"
#include "platform/posix/module_table.h"
#include "platform/windows_api.h"

namespace {

// Maps the Win32 module calls onto dlopen, dlsym and dlclose. LoadLibraryA turns the loader handle
// into a base address and files it in a table under that base, and FreeLibrary counts the loads
// down and closes the handle at zero. GetProcAddress takes a short-lived loader handle for the
// base instead, so it also serves modules that were not loaded through LoadLibraryA. The table is
// shared by all threads under g_mutex, while a separate atomic counter tells caches that a module
// was unloaded.
struct Loaded {
    // The one loader reference kept for the module, however often it was loaded here.
    void* handle = nullptr;
    std::string path;
    // LoadLibraryA calls not yet matched by FreeLibrary. An entry is erased when this reaches 0.
    LONG loads = 0;
};

std::mutex g_mutex;
// Allocated once and not destroyed, so module calls made from destructors at process exit still
// find a valid table.
std::map<uintptr_t, Loaded>& Table() {
    static auto* table = new std::map<uintptr_t, Loaded>();
    return *table;
}

// l_ld points at the module's dynamic section, which lies inside its mapping, so dladdr on it
// reports the module's base.
HMODULE BaseOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
    return complat::ModuleBaseOf(map->l_ld);
}


using complat::ExecutableBase;

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    // readlink does not terminate the text, so the string is built from the returned length.
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// An absolute path is returned as it is, with links unresolved. When realpath fails, the given
// path is returned unchanged.
std::string Absolute(const char* path) {
    if (!path || !*path) return std::string();
    if (path[0] == '/') return path;
    char* resolved = realpath(path, nullptr);
    if (!resolved) return path;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The full path of the module at `base`, or "" when none is loaded there.
std::string PathOf(HMODULE base) {
    if (!base || base == ExecutableBase()) return ExecutablePath();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Table().find(reinterpret_cast<uintptr_t>(base));
        if (it != Table().end()) return it->second.path;
    }
    Dl_info info;
    // dladdr accepts an address anywhere inside a module, so the base is compared to refuse a
    // pointer into its middle.
    if (!dladdr(base, &info) || info.dli_fbase != base) return std::string();
    return Absolute(info.dli_fname);
}

}  // namespace

namespace complat {

// Worked out on the first call and then kept. Closing the handle is harmless to the result, as the
// executable stays mapped.
HMODULE ExecutableBase() {
    static HMODULE base = [] {
        void* self = dlopen(nullptr, RTLD_NOW);
        HMODULE b = self ? BaseOfHandle(self) : nullptr;
        if (self) dlclose(self);
        return b;
    }();
    return base;
}

HMODULE ModuleBaseOf(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// The result holds a loader reference that ReleaseModuleHandle must give back, for the executable
// as well.
void* AcquireModuleHandle(HMODULE base) {
    if (!base || base == ExecutableBase()) return dlopen(nullptr, RTLD_NOW);
    Dl_info info;
    if (!dladdr(base, &info) || info.dli_fbase != base || !info.dli_fname) return nullptr;
    // Takes a reference only on a module that is already loaded.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void ReleaseModuleHandle(void* handle) {
    if (handle) dlclose(handle);
}

}  // namespace complat

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    return complat::GuardWin32(HMODULE(nullptr), [&]() -> HMODULE {
        if (!lpLibFileName || !*lpLibFileName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // RTLD_NOW makes a module with unresolved functions fail here and not at its first call.
        // RTLD_LOCAL keeps its symbols from serving modules loaded later.
        void* handle = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        HMODULE base = BaseOfHandle(handle);
        if (!base) {
            dlclose(handle);
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        link_map* map = nullptr;
        dlinfo(handle, RTLD_DI_LINKMAP, &map);
        // The loader's own name is preferred, because a bare file name may have been found through
        // its search path.
        std::string path = Absolute(map && map->l_name && *map->l_name ? map->l_name : lpLibFileName);
        std::lock_guard<std::mutex> lock(g_mutex);
        // Indexing creates a missing entry with loads at 0, which is how a first load is told from
        // a repeated one.
        Loaded& entry = Table()[reinterpret_cast<uintptr_t>(base)];
        if (entry.loads == 0) {
            entry.handle = handle;
            entry.path = path;
        } else {
            dlclose(handle);  // the loader counts loads too; one handle per module is enough
        }
        ++entry.loads;
        return base;
    });
}

BOOL FreeLibrary(HMODULE hLibModule) {
    void* unload = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Table().find(reinterpret_cast<uintptr_t>(hLibModule));
        if (it == Table().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // After two loads of one module, the first call lowers the count to 1 and keeps it loaded;
        // the second reaches 0 and takes the handle out for closing.
        if (--it->second.loads == 0) {
            unload = it->second.handle;
            Table().erase(it);
        }
    }
    // Outside the lock: the module's destructors may call back into this library.
    if (unload) {
        dlclose(unload);
        // Raised after the unload, so whoever sees the new number looks at the state without this
        // handle.
        complat::BumpModuleGeneration();
    }
    return TRUE;
}

void* GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // Win32 passes an ordinal as a pointer value below 0x10000, so this is tested before dlsym
    // would read it as text.
    if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
        // No ordinals on this platform.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* handle = complat::AcquireModuleHandle(hModule);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, lpProcName);
    // dlsym also searches the module's dependencies; only the module's own exports count.
    if (symbol && complat::ModuleBaseOf(symbol) != (hModule ? hModule : ExecutableBase())) symbol = nullptr;
    complat::ReleaseModuleHandle(handle);
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return symbol;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    return complat::GuardWin32(DWORD(0), [&]() -> DWORD {
        std::string path = PathOf(hModule);
        if (path.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        if (nSize == 0 || !lpFilename) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // A path of 10 characters needs nSize 11. With nSize 5, four characters and the terminator
        // are stored and 5 is returned.
        if (path.size() >= nSize) {
            // Cut to fit and terminated, returning nSize, as Windows does.
            std::memcpy(lpFilename, path.data(), nSize - 1);
            lpFilename[nSize - 1] = 0;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return nSize;
        }
        std::memcpy(lpFilename, path.c_str(), path.size() + 1);
        return DWORD(path.size());
    });
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

namespace complat {
namespace {
// Atomic, so that ModuleGeneration can be read without taking g_mutex.
std::atomic<unsigned long> g_generation{0};
}  // namespace

void BumpModuleGeneration() { ++g_generation; }
unsigned long ModuleGeneration() { return g_generation.load(); }

}  // namespace complat
