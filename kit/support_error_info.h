// ISupportErrorInfo answered from a list of interfaces: exactly these IIDs,
// not their bases or successors.
#pragma once

#include "kit/interface_traits.h"
#include "platform/windows_api.h"

namespace kit {

template <class... I>
HRESULT SupportsErrorInfo(REFIID riid) noexcept {
    return (IsEqualIID(riid, IidOf<I>()) || ...) ? S_OK : S_FALSE;
}

}  // namespace kit
