// The tool's exit codes, as its --help lists them.
#pragma once

namespace catalogue {

constexpr int kExitOk = 0;
constexpr int kExitFindings = 1;  // check found errors, invalid import input
constexpr int kExitNoMatch = 1;   // find matched nothing
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 3;   // module, file or COM call failed

}  // namespace catalogue
