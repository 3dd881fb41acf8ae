// The system's words for a failure, for the tool's messages.
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace catalogue {

// "Access is denied. (error 5)"; "error N" alone when the system has no text.
// Placeholders of the system's text (%1 ...) are filled with `subject`, or
// "the file" when none is given.
std::string Win32ErrorText(unsigned long code, const std::string& subject = std::string());
// "0x80070005: Access is denied."
std::string HresultText(HRESULT hr);
// "IniSave failed: 0x80070005: Access is denied."
std::string CallFailure(const char* call, HRESULT hr);

}  // namespace catalogue
