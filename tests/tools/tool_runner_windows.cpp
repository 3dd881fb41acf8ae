#include "platform/windows_api.h"

#include <string>
#include <vector>

#include "tests/common/windows_command_line.h"
#include "tests/tools/tool_runner.h"

namespace tool_test {
namespace {

using testing_support::Quoted;
using testing_support::Wide;

// The TRUE makes the handle inheritable, without which the child could not use it. Sharing both
// ways lets the same file be opened a second time while this handle is open.
HANDLE OpenCapture(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// The child wrote through an inherited handle, which shares its file position with this one, so
// reading has to go back to the start first.
std::string ReadAll(HANDLE file) {
    std::string text;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

}  // namespace

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    static int serial = 0;
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring stem = std::wstring(folder) + L"comobjs-tool-test-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++serial);
    ToolRun run;
    HANDLE out = OpenCapture(stem + L".out");
    HANDLE err = OpenCapture(stem + L".err");
    HANDLE in = INVALID_HANDLE_VALUE;
    if (!options.input.empty()) {
        in = OpenCapture(stem + L".in");
        DWORD wrote = 0;
        WriteFile(in, options.input.data(), static_cast<DWORD>(options.input.size()), &wrote, nullptr);
        // Without this the child would begin reading at the end of the input.
        SetFilePointer(in, 0, nullptr, FILE_BEGIN);
    }
    // A handle opened for reading only: every write to it fails.
    HANDLE readOnly = INVALID_HANDLE_VALUE;
    if (options.unwritableOutput) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        // Opens the file that the capture above has just created, hence OPEN_EXISTING. The capture
        // handle stays open too, and reading it later yields empty output.
        readOnly = CreateFileW((stem + L".out").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::wstring command = Quoted(Wide(program));
    for (const std::string& arg : args) command += L" " + Quoted(Wide(arg));

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = options.unwritableOutput ? readOnly : out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to its command line, so it gets a modifiable, terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    // A start that fails is not the tool's doing: tried again a few times
    // (a loaded Wine server refuses one now and then), and its reason kept.
    bool started = false;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt) Sleep(200);
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        if (!started) startError = GetLastError();
    }
    if (!started) run.err = "the tool did not start: error " + std::to_string(startError);
    if (started) {
        // Output goes to files, not pipes, so waiting for the end before reading cannot deadlock.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        // Codes above 0x7FFFFFFF turn negative: 0xC0000005 becomes -1073741819.
        run.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        run.out = ReadAll(out);
        run.err = ReadAll(err);
    }
    CloseHandle(out);
    CloseHandle(err);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (readOnly != INVALID_HANDLE_VALUE) CloseHandle(readOnly);
    DeleteFileW((stem + L".in").c_str());
    DeleteFileW((stem + L".out").c_str());
    DeleteFileW((stem + L".err").c_str());
    return run;
}

}  // namespace tool_test
