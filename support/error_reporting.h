// Attaches a COM error object to the calling thread before a method returns
// a failure, so that the client can read a description of it.
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace comobjs {

// message: what went wrong (nullptr: the system's text for hr; "": report nothing).
// source, line, timestamp: where the failing code is (source nullptr: none).
void ReportComError(const char* message, HRESULT hr, REFCLSID clsid, REFIID iid, const char* source, LONG line,
                    const char* timestamp) noexcept;

// The description ReportComError publishes for these inputs, without the
// message part (exposed for tests).
std::string FormatErrorLocation(HRESULT hr, const char* source, LONG line, const char* timestamp);

// Creates the error object (GUID, Source = the class's ProgID when it has
// one, Description) and publishes it for the calling thread.
HRESULT PublishErrorInfo(REFCLSID clsid, const std::string& description, REFIID iid) noexcept;

}  // namespace comobjs
