// The tool's commands behind its command line: `args` are the arguments
// after the program's name (UTF-8). Returns the exit code, with standard
// output written (or captured, see tool_output.h).
#pragma once

#include <string>
#include <vector>

namespace catalogue {

int RunTool(std::vector<std::string> args);

}  // namespace catalogue
