// What differs between the tool on Windows and on Linux: where the run-string
// classes come from, how the command line and file names are spelled, how a
// file is opened without blocking, and the system's words for a failure.
// Everything else of the tool is the same on both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/collection_source.h"

namespace catalogue {

// The arguments after the program name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Lets UTF-8 reach a console; files and pipes get the bytes unchanged, and
// standard input is read as bytes.
void PrepareStandardStreams();

// Windows: `modulePath` when given (registration-free), else the registered
// classes, else comobjs.dll beside the tool, else $COMOBJS_MODULE.
// Linux: `modulePath`, else $COMOBJS_MODULE, else libcomobjs.so beside the
// tool, else the one in the build tree the tool was built in.
// Null with `error` set when none can be used.
std::unique_ptr<CollectionSource> OpenCollectionSource(const std::string& modulePath, std::string& error);

// Why the last LoadLibrary of `path` failed, in the loader's words.
std::string LoaderFailureReason(const std::string& path);

// A UTF-8 file name made absolute, in the narrow form the profile functions
// and the module take (the ANSI code page on Windows, the bytes of the name on
// Linux). False when the name has no such form.
bool NarrowAbsolutePath(const std::string& utf8Name, std::string& narrow);

// Whether standard error is a terminal (for a progress line).
bool StandardErrorIsTerminal();

enum class FileKind { Missing, Regular, Folder, Other };
// What is at `narrowPath` (symbolic links followed), without opening it.
FileKind KindOfFile(const std::string& narrowPath);

// Reads a whole regular file. A folder, a FIFO, a device or a socket is
// refused without waiting on it; `error` gives the reason in words.
bool ReadRegularFile(const std::string& narrowPath, std::string& bytes, std::string& error);

// A new, empty file of the tool's own, created exclusively under a name
// nobody can guess, in the temporary folder; removed with the object.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // In the temporary folder, or in `folder` (narrow, absolute) when given.
    bool Create(std::string& error, const std::string& folder = std::string());
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace catalogue
