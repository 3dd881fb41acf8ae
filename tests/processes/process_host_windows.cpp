#include "platform/windows_api.h"

#include <psapi.h>

#include "tests/common/windows_command_line.h"
#include "tests/processes/process_host.h"

namespace processes_test {
namespace {

using testing_support::Quoted;
using testing_support::Wide;

class WindowsChild : public Child {
public:
    explicit WindowsChild(HANDLE process) : process_(process) {}
    ~WindowsChild() override {
        if (process_) Wait(0);
    }
    int Wait(double seconds) override {
        if (!process_) return code_;
        if (WaitForSingleObject(process_, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 255);
            WaitForSingleObject(process_, INFINITE);
            code_ = -1;
        } else {
            DWORD code = 0;
            GetExitCodeProcess(process_, &code);
            code_ = static_cast<int>(code);
        }
        CloseHandle(process_);
        process_ = nullptr;
        return code_;
    }

private:
    HANDLE process_;
    int code_ = -1;
};

}  // namespace

std::unique_ptr<Child> Start(const std::vector<std::string>& args, Launch how, std::string* why) {
    if (how != Launch::kPlain) {
        *why = LaunchUnavailable(how);
        return nullptr;
    }
    std::wstring command;
    for (const std::string& arg : args) command += (command.empty() ? L"" : L" ") + Quoted(Wide(arg));
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // A loaded Wine server refuses a start now and then: tried again a few times.
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt) Sleep(200);
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            return std::make_unique<WindowsChild>(process.hProcess);
        }
        error = GetLastError();
    }
    *why = "cannot start " + args[0] + ": error " + std::to_string(error);
    return nullptr;
}

std::string LaunchUnavailable(Launch how) {
    switch (how) {
        case Launch::kPlain: return std::string();
        case Launch::kUnprivileged: return "no unprivileged launch on Windows";
        case Launch::kOwnPidNamespace: return "no PID namespaces on Windows";
    }
    return std::string();
}

namespace {

class HandleDenial : public ReadDenial {
public:
    explicit HandleDenial(HANDLE held) : held_(held) { error = ERROR_SHARING_VIOLATION; }
    ~HandleDenial() override { CloseHandle(held_); }

private:
    HANDLE held_;
};

}  // namespace

std::unique_ptr<ReadDenial> DenyReading(const std::string& path, std::string* why) {
    HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        *why = "cannot hold " + path + ": error " + std::to_string(GetLastError());
        return nullptr;
    }
    return std::make_unique<HandleDenial>(held);
}

const bool kProfileFunctionsTakeTheCommitLock = false;

uint64_t PeakMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace processes_test
