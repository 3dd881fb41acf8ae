// Type information built from a type description, for systems without type
// libraries: what late-bound clients and tools ask of ITypeInfo.
#pragma once

#include "kit/type_description.h"
#include "platform/windows_api.h"

namespace kit {

HRESULT CreateContractTypeInfo(const LibraryInfo& library, REFIID iid, ITypeInfo** out) noexcept;

}  // namespace kit
