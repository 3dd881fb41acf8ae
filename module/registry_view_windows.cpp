// The other width's registry view. On 64-bit Windows, CLSID and Interface
// are kept apart for 32-bit and 64-bit servers while ProgIDs and TypeLib are
// one set of keys for both; a module of one width removes the shared keys
// only when the other width has not registered the class too.
#include "module/registrar.h"

namespace comobjs {

bool KeyInOtherView(const RegistryRoot& root, const WString& path) noexcept {
    try {
        // From a 32-bit process the 64-bit view; without one (32-bit Windows)
        // the flag is ignored and the process's own view is read.
        const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
        HKEY key = nullptr;
        const WString full = root.prefix + path;
        if (RegOpenKeyExW(root.key, full.c_str(), 0, KEY_READ | other, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    } catch (...) {
        return true;  // when in doubt keep the shared keys
    }
}

}  // namespace comobjs
