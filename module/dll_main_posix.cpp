// The stand-in's counterpart of DllMain: load and unload hooks of the shared
// library. The instance handle is the library's load address, which the
// stand-in run time uses for its resources and file name.
#include <dlfcn.h>

#include "module/entry_points.h"

namespace {

int g_anchor;

__attribute__((constructor)) void OnLoad() {
    Dl_info info{};
    if (dladdr(&g_anchor, &info) != 0) ModuleAttach(static_cast<HINSTANCE>(info.dli_fbase));
}

// Runs for dlclose and for exit alike; nothing here depends on which.
__attribute__((destructor)) void OnUnload() { ModuleDetach(false); }

}  // namespace
