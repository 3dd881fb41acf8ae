// Puts a function of the test's own in place of one that the test program
// imports from a system library, by rewriting the program's import table:
// every call the program's code makes to it, the module's classes linked in
// included, then reaches the replacement.
#pragma once

#include "platform/windows_api.h"

namespace windows_profile_test {

// The function's old address, or null when the program does not import it.
void* PatchImport(const char* library, const char* function, void* replacement);

}  // namespace windows_profile_test
