// What the collections' finds read from an entry of this module: its ID and
// name without a copy, and a way to hear when either changes. Private to the
// module: no proxy carries it, so an entry reached from another apartment,
// or one a client made itself, does not answer it and the finds walk the
// list for it as they always did.
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/interface_traits.h"
#include "platform/windows_api.h"

namespace comobjs {

extern const IID IID_IRunStringFindKeys;

struct IRunStringFindKeys : IUnknown {
    // What get_ID and get_Name give, the name as stored (null when unnamed).
    STDMETHOD_(LONG, FindKeyID)() = 0;
    STDMETHOD_(BSTR, FindKeyName)() = 0;
    // From now on a change of the ID or name advances FindKeysEpoch().
    STDMETHOD_(void, WatchFindKeys)() = 0;
};

// Advanced whenever an entry some find index has read changes its ID or
// name (an IniLoad of the entry, a PutName): indexes built before are stale.
uint64_t FindKeysEpoch() noexcept;
void NoteFindKeysChanged() noexcept;

// The entry's side: kept in the entry, told of each change of its keys.
class FindKeysWatch {
public:
    void Watch() noexcept { watched_ = true; }
    void Changed() noexcept {
        if (watched_) NoteFindKeysChanged();
    }

private:
    bool watched_ = false;  // an entry is called on its apartment's thread only
};

}  // namespace comobjs

KIT_DECLARE_INTERFACE(comobjs::IRunStringFindKeys, IUnknown, comobjs::IID_IRunStringFindKeys)
