// The profile functions of Windows take file names of fewer than MAX_PATH
// characters; Wine even reports success for a longer name and writes nothing.
#include "runstrings/prop_map.h"

namespace comobjs {

HRESULT CheckProfileFileName(const std::string& file) noexcept {
    return file.size() < MAX_PATH ? S_OK : HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace comobjs
