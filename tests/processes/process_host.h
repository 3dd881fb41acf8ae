// What the cross-process tests need of the system: starting a program (also
// as an unprivileged user or in a PID namespace of its own), waiting for it
// within a deadline, and a process's peak memory. One source file per
// system implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace processes_test {

enum class Launch {
    kPlain,
    kUnprivileged,     // as the user nobody (from root); as is for a user already
    kOwnPidNamespace,  // in a PID namespace of its own (Linux, as root)
};

class Child {
public:
    virtual ~Child() = default;
    // The exit code, or -1 when the program had to be ended at the deadline
    // (or could not be waited for).
    virtual int Wait(double seconds) = 0;
};

// The started program, or null with the reason in *why.
std::unique_ptr<Child> Start(const std::vector<std::string>& args, Launch how, std::string* why);

// Why `how` cannot be used here, or empty when it can.
std::string LaunchUnavailable(Launch how);

// Keeps a file from being read by the programs started with `launch` for
// as long as it lives: on Linux by its mode (000) and a launch as another
// user, on Windows by a handle that shares nothing. `error` is what a read
// then meets.
class ReadDenial {
public:
    virtual ~ReadDenial() = default;
    Launch launch = Launch::kPlain;
    DWORD error = ERROR_SUCCESS;
};

// The denial, or null with the reason in *why.
std::unique_ptr<ReadDenial> DenyReading(const std::string& path, std::string* why);

// Whether the system's profile functions (WritePrivateProfileString) take
// the module's commit lock: on Linux they are the module's own engine, on
// Windows kernel32's, which knows nothing of it.
extern const bool kProfileFunctionsTakeTheCommitLock;

// The most memory this process has held at once, in bytes.
uint64_t PeakMemoryBytes();

}  // namespace processes_test
