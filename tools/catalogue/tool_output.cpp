#include "tools/catalogue/tool_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "platform/file_replace.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/system_text.h"

namespace catalogue {
namespace {

std::string& Gathered() {
    static std::string text;
    return text;
}

}  // namespace

void Fail(int code, const std::string& message) { throw Failure{code, message}; }

namespace {
std::string* g_capturedOut = nullptr;
std::string* g_capturedErr = nullptr;
}  // namespace

void CaptureOutput(std::string* out, std::string* err) {
    g_capturedOut = out;
    g_capturedErr = err;
}

void ShowProgress(const std::string& text) {
    if (g_capturedErr) return;
    // Carriage return, the text, then erase to the end of the line.
    const std::string line = "\r" + (text.empty() ? std::string() : std::string(kToolName) + ": " + text) + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Note(const std::string& text) {
    const std::string line = std::string(kToolName) + ": " + text + "\n";
    if (g_capturedErr) {
        *g_capturedErr += line;
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

namespace {
bool g_quiet = false;
}  // namespace

void SetQuiet(bool quiet) { g_quiet = quiet; }

void Inform(const std::string& text) {
    if (!g_quiet) Note(text);
}

void Print(const std::string& text) { Gathered() += text; }

int FinishOutput(int code) {
    std::string& text = Gathered();
    if (g_capturedOut) {
        *g_capturedOut += text;
        text.clear();
        return code;
    }
    errno = 0;
    const size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), stdout);
    const bool failed = written != text.size() || std::fflush(stdout) != 0 || std::ferror(stdout);
    const int why = errno;
    text.clear();
    if (!failed) return code;
    Note(std::string("cannot write to standard output: ") + (why ? std::strerror(why) : "the write failed"));
    return kExitFailure;
}

int ReportParseError(CLI::App& app, const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
        std::ostringstream out, err;
        app.exit(error, out, err);
        Print(out.str());
        return kExitOk;
    }
    Note(std::string(error.what()) + "\nRun with --help for more information.");
    return kExitUsage;
}

void WriteWholeFile(const std::string& utf8Name, const std::string& bytes) {
    if (utf8Name == "-") {
        Print(bytes);
        return;
    }
    std::string narrow;
    if (!NarrowAbsolutePath(utf8Name, narrow)) {
        Fail(kExitFailure, utf8Name + ": the file name has no form in the ANSI code page");
    }
    switch (KindOfFile(narrow)) {
        case FileKind::Folder: Fail(kExitFailure, utf8Name + ": a folder, not a file; nothing was written");
        case FileKind::Other:
            Fail(kExitFailure, utf8Name + ": not a regular file (a FIFO, a device or a socket); nothing was written");
        default: break;
    }
    const uint32_t error = platform::ReplaceFileAtomically(narrow, bytes);
    if (error != 0) Fail(kExitFailure, utf8Name + ": cannot write the file: " + Win32ErrorText(error));
}

}  // namespace catalogue
