// The registration routine of one object-map row.
#pragma once

#include "module/object_map.h"
#include "module/registrar.h"

namespace comobjs {

HRESULT UpdateClassRegistryFor(REFCLSID clsid, BOOL registering) noexcept;

template <const CLSID* pclsid>
HRESULT UpdateClassRegistry(BOOL registering) {
    return UpdateClassRegistryFor(*pclsid, registering);
}

}  // namespace comobjs
