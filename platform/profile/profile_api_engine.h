// The parts of platform/profile_api.h that the engine answers the same way
// on every system; the systems' routing (profile_functions.cpp on Linux,
// profile_routing_win32.cpp on Windows) calls them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/profile_api.h"

namespace profile {

HRESULT EngineReadText(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR file, std::string& value) noexcept;
HRESULT EngineReadKeys(LPCSTR section, ProfileKey* keys, size_t count, LPCSTR file) noexcept;
HRESULT EngineReadKeyTexts(LPCSTR section, const LPCSTR* keys, size_t count, LPCSTR file, ProfileTexts& texts) noexcept;
HRESULT EngineReadKeyList(LPCSTR section, ProfileKeyList& keys, LPCSTR file, ProfileTexts& texts) noexcept;
// Lets go of every parsed copy and of the memory kept for the next
// document: the flush (a write with no section, key and value), and the
// module's unload where the engine is part of it.
void EngineReleaseCaches() noexcept;

}  // namespace profile
