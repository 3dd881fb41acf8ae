// What the companion finds out about a catalogue file before it hands the
// name to the module: the module's load takes a missing or unreadable file
// for an empty catalogue, which is what the contract promises, but a script
// that asked for a file wants to hear that it is not there.
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace companion {

enum class FileState { Readable, Missing, NoFolder, Folder, Unreadable };

struct FileCheck {
    FileState state;
    DWORD error;  // the system's error code where one was given, else 0
};

// The full path of `name` (relative names from the current folder). Empty
// when the name is empty or cannot be made a path.
std::wstring FullPath(const wchar_t* name);

// Opens the file for reading and reads its first byte.
FileCheck CheckReadable(const std::wstring& path);

// Whether the path names an existing file (not a folder).
bool FileExists(const std::wstring& path);

// Whether the folder a new file of this path would go into exists.
bool ParentFolderExists(const std::wstring& path);

// The system's text for an error code or HRESULT, without the line end; a
// hexadecimal number where the system has no text.
std::wstring ReasonText(HRESULT hr);

}  // namespace companion
