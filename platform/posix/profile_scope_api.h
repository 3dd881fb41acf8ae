// Write-collecting scopes of the stand-in profile functions. Between Enter
// and the matching Leave (per thread, nested scopes count) reads of INI files
// are answered from memory and writes are collected; the outermost Leave
// writes each changed file once and returns 0 or the first Win32 error.
// Code that may also run on Windows uses ProfileScope (platform/profile_scope.h).
#pragma once

#include "platform/windows_api.h"

PLATFORM_API void PlatformProfileScopeEnter();
PLATFORM_API DWORD PlatformProfileScopeLeave();
