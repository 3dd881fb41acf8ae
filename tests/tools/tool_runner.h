// Runs the built catalogue tool as a user would and captures what it says.
// One implementation per system: popen on Linux, CreateProcess on Windows
// (where the tests themselves run under Wine).
#pragma once

#include <string>
#include <vector>

namespace tool_test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;              // standard input (empty: nothing)
    bool unwritableOutput = false;  // standard output refuses every write
};

// Runs `program` with `args` (UTF-8), no shell in between on Windows and
// every argument quoted on Linux.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const RunOptions& options = RunOptions());

}  // namespace tool_test
