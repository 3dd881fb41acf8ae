// The stand-in profile functions take file names of any length.
#include "runstrings/prop_map.h"

namespace comobjs {

HRESULT CheckProfileFileName(const std::string&) noexcept { return S_OK; }

}  // namespace comobjs
