// What the tool says and how it ends: standard output is gathered and
// written once, so that a failed write is noticed and reported; messages go
// to standard error and begin with the tool's name.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace catalogue {

constexpr char kToolName[] = "comobjs-catalogue";

// A failure that ends the command with `code` and `message`.
struct Failure {
    int code;
    std::string message;
};
[[noreturn]] void Fail(int code, const std::string& message);

// A line on standard error: "comobjs-catalogue: " + text.
void Note(const std::string& text);
// A note that only tells (what was done, what was not needed): left out
// with -q. Errors and warnings use Note.
void Inform(const std::string& text);
// A line on standard error that the next one overwrites (a terminal only);
// "" clears it.
void ShowProgress(const std::string& text);
void SetQuiet(bool quiet);
// For a run inside another program (the tests): what would go to standard
// output and to standard error is appended to these instead (null: the streams).
void CaptureOutput(std::string* out, std::string* err);
// Text for standard output.
void Print(const std::string& text);
// Writes what Print gathered; returns `code`, or the failure's exit code
// with its message when standard output cannot take it.
int FinishOutput(int code);

// Help and version go to standard output (exit 0); usage errors to standard
// error (exit 2).
int ReportParseError(CLI::App& app, const CLI::ParseError& error);

// Replaces (or creates) the file `utf8Name` with `bytes` atomically;
// "-" is standard output. Fails with the system's reason.
void WriteWholeFile(const std::string& utf8Name, const std::string& bytes);

}  // namespace catalogue
