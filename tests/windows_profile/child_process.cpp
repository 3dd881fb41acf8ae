#include "tests/windows_profile/child_process.h"

#include <gtest/gtest.h>

#include <map>

namespace windows_profile_test {
namespace {

std::map<std::string, ChildRole>& Roles() {
    static std::map<std::string, ChildRole> roles;
    return roles;
}

std::string Quoted(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"') out += '\\';
        out += c;
    }
    // A final backslash would escape the closing quote.
    if (!arg.empty() && arg.back() == '\\') out += '\\';
    return out + "\"";
}

}  // namespace

bool RegisterChildRole(const char* name, ChildRole role) {
    Roles()[name] = role;
    return true;
}

bool RunChildRole(int argc, char** argv, int& exitCode) {
    if (argc < 3 || std::string(argv[1]) != "--child") return false;
    const auto found = Roles().find(argv[2]);
    exitCode = found == Roles().end() ? 2 : found->second(std::vector<std::string>(argv + 3, argv + argc));
    return true;
}

HANDLE StartChild(const std::string& role, const std::vector<std::string>& args) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = Quoted(self) + " --child " + role;
    for (const std::string& arg : args) command += " " + Quoted(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

DWORD WaitForChild(HANDLE process, DWORD ms) {
    if (!process) return ~0u;
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) {
        TerminateProcess(process, 1);
        return ~0u;
    }
    DWORD code = ~0u;
    GetExitCodeProcess(process, &code);
    return code;
}

}  // namespace windows_profile_test
