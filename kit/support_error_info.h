// ISupportErrorInfo answered from a list of IIDs.
#pragma once

#include <initializer_list>

#include "platform/windows_api.h"

namespace kit {

inline HRESULT SupportsErrorInfo(REFIID riid, std::initializer_list<const IID*> iids) noexcept {
    for (const IID* iid : iids) {
        if (IsEqualIID(riid, *iid)) return S_OK;
    }
    return S_FALSE;
}

}  // namespace kit
