/*
 * Builds one shell command line from the program, its arguments and the redirections, runs it
 * through popen and collects the results. Standard output comes back through the pipe, while
 * standard error goes through a temporary file read after the command ends. Process id and a
 * counter keep the file names of successive runs apart.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/windows_api.h"
#include "tests/tools/tool_runner.h"

namespace tool_test {
namespace {

// Closes the quotes around each single quote and escapes it outside them: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    static int serial = 0;
    const std::string stem = "/tmp/comobjs-tool-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    const std::string errFile = stem + ".err";
    const std::string inFile = stem + ".in";
    std::string command = ShellQuoted(program);
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    command += " 2>" + ShellQuoted(errFile);
    if (options.input.empty()) {
        command += " </dev/null";
    } else {
        // The unnamed stream closes at the end of this statement, so the input is on disk before
        // the command starts.
        std::ofstream(inFile, std::ios::binary) << options.input;
        command += " <" + ShellQuoted(inFile);
    }
    // /dev/full takes no byte: every write fails with ENOSPC.
    if (options.unwritableOutput) command += " >/dev/full";

    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // The pipe has been read to its end by now, so the command cannot be stuck on a full pipe
    // while pclose waits.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errFile.c_str());
    std::remove(inFile.c_str());
    return run;
}

}  // namespace tool_test
