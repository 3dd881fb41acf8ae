// Type information built from the contract table, for systems without type
// libraries: what late-bound clients and tools ask of ITypeInfo.
#pragma once

#include "platform/windows_api.h"

namespace kit {

HRESULT CreateContractTypeInfo(REFIID iid, ITypeInfo** out) noexcept;

}  // namespace kit
