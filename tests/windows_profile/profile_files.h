// Files as the tests see them: bytes, Wine's own rewrite of a file, and the
// lines a save must keep.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tests/support/temp_folder.h"

namespace windows_profile_test {

using comobjs_test::TempFolder;

inline std::string ReadBytes(const std::string& path) { return TempFolder::Read(path); }

// Text for messages: bytes outside printable ASCII as \xNN, line ends kept.
std::string Escape(const std::string& bytes);

// What Wine's profile functions make of the file `bytes` when they write it:
// they rewrite the whole file from what they parsed (blank lines dropped,
// blanks around names and values trimmed, CRLF line ends). `scratch` is a
// path the function may use.
std::string WineRewrite(const std::string& bytes, const std::string& scratch);

// A file's text in Windows-1252: UTF-16LE with a byte-order mark decoded.
std::string NarrowText(const std::string& bytes);

// The lines of a text, without their line ends (CRLF, LF or CR).
std::vector<std::string> Lines(const std::string& text);

}  // namespace windows_profile_test
