// What differs between the tool on Windows and on Linux: where the run-string
// classes come from, how the command line and file names are spelled, and
// how a finished file replaces another. Everything else of the tool is the
// same on both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/collection_source.h"

namespace catalogue {

// The arguments after the program name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Lets UTF-8 reach a console; files and pipes get the bytes unchanged.
void PrepareStandardStreams();

// Windows: `modulePath` when given (registration-free), else the registered
// classes, else comobjs.dll beside the tool, else $COMOBJS_MODULE.
// Linux: `modulePath`, else $COMOBJS_MODULE, else libcomobjs.so beside the
// tool, else the one in the build tree the tool was built in.
// Null with `error` set when none can be used.
std::unique_ptr<CollectionSource> OpenCollectionSource(const std::string& modulePath, std::string& error);

// A UTF-8 file name made absolute, in the narrow form the profile functions
// and the module take (the ANSI code page on Windows, the bytes of the name on
// Linux). False when the name has no such form.
bool NarrowAbsolutePath(const std::string& utf8Name, std::string& narrow);

bool FileExists(const std::string& narrowPath);
bool FolderOfFileExists(const std::string& narrowPath);
bool RemoveFile(const std::string& narrowPath);
// Puts `from` in the place of `to`, replacing it when it exists.
bool ReplaceFileWith(const std::string& from, const std::string& to, std::string& error);
// The folder for scratch files, narrow, ending in a separator.
std::string ScratchFolder();
// A number that differs between two runs of the tool.
unsigned long ProcessNumber();

}  // namespace catalogue
