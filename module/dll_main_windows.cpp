#include "module/entry_points.h"

EXTERN_C BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        ModuleAttach(instance);
    else if (reason == DLL_PROCESS_DETACH)
        ModuleDetach(reserved != nullptr);  // not null: the process is ending
    return TRUE;
}
