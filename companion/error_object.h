// The companion's failures publish an error object (the contract's objects
// publish none): source the companion's ProgID, a description that names the
// file and the reason. Script hosts show them as Err.Source and
// Err.Description.
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace companion {

// Sets the thread's error object and returns hr.
HRESULT Fail(HRESULT hr, const std::wstring& description) noexcept;

// "file name" in quotes, for descriptions.
std::wstring Quoted(const std::wstring& path);

}  // namespace companion
