// Second processes of the test program: the program started again with
// "--child" and a role, for what one process cannot show (a save ended by
// a kill, a reader beside a writer).
#pragma once

#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace windows_profile_test {

// What a child runs: the role's arguments in, the exit code out.
using ChildRole = int (*)(const std::vector<std::string>& args);
// Registers `role` under `name` (at static initialisation).
bool RegisterChildRole(const char* name, ChildRole role);
// Runs the role named by argv when it is "--child ROLE ARGS..."; false otherwise.
bool RunChildRole(int argc, char** argv, int& exitCode);

// The test program started as `role` with `args`; the handle is the
// caller's to close.
HANDLE StartChild(const std::string& role, const std::vector<std::string>& args);
// Waits (at most `ms`) and returns the exit code; ~0u when it did not end.
DWORD WaitForChild(HANDLE process, DWORD ms = 60000);

// The exit code of a child that ended itself in the middle of a save, as a
// kill would.
constexpr UINT kKilledExitCode = 77;

}  // namespace windows_profile_test
