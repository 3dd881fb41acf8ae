// comobjs-register: the Linux counterpart of regsvr32. Loads the module
// through the stand-in run time and calls its DllRegisterServer (or, with
// -u, DllUnregisterServer), which writes the class registry file
// ($COMOBJS_REGISTRY, else $XDG_CONFIG_HOME/comobjs/registry.txt, else
// ~/.config/comobjs/registry.txt).
//
//   comobjs-register [-u] [MODULE]     MODULE defaults to ../lib/libcomobjs.so beside this program
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/windows_api.h"

namespace {

using EntryFn = HRESULT(STDAPICALLTYPE*)();

std::string DefaultModule() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0) return "libcomobjs.so";
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1) + "../lib/libcomobjs.so";
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
            unregister = true;
        } else if (argv[i][0] == '-' || !module.empty()) {
            std::fprintf(stderr, "usage: comobjs-register [-u] [MODULE]\n");
            return 2;
        } else {
            module = argv[i];
        }
    }
    if (module.empty()) module = DefaultModule();
    char full[PATH_MAX];
    if (realpath(module.c_str(), full)) module = full;

    HMODULE handle = LoadLibraryA(module.c_str());
    if (!handle) {
        std::fprintf(stderr, "comobjs-register: cannot load %s (error %lu)\n", module.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return 3;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<EntryFn>(reinterpret_cast<void*>(GetProcAddress(handle, entry)));
    if (!fn) {
        std::fprintf(stderr, "comobjs-register: %s has no %s\n", module.c_str(), entry);
        FreeLibrary(handle);
        return 3;
    }
    const HRESULT hr = fn();
    FreeLibrary(handle);
    if (FAILED(hr)) {
        std::fprintf(stderr, "comobjs-register: %s failed (0x%08lX)\n", entry, static_cast<unsigned long>(hr));
        return 1;
    }
    std::printf("%s: %s succeeded\n", module.c_str(), entry);
    return 0;
}
