// The system's words for a failure, for the tool's messages.
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace catalogue {

// "Access is denied. (error 5)"; "error N" alone when the system has no text.
std::string Win32ErrorText(unsigned long code);
// "0x80070005: Access is denied."
std::string HresultText(HRESULT hr);
// "IniSave failed: 0x80070005: Access is denied."
std::string CallFailure(const char* call, HRESULT hr);

}  // namespace catalogue
