// The floors' file access, the least a reader and a writer of the whole file
// do on each system: bench/floor_files_posix.cpp, bench/wine/floor_files_win32.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace catalogue_bench {

// The whole file in one read into `bytes` (not zero-filled first).
bool ReadAll(const char* file, std::unique_ptr<char[]>& bytes, size_t& size);
// `out` written to a temporary file beside `file`, flushed to disk and
// renamed over it.
bool WriteOnce(const char* file, const std::string& out);

}  // namespace catalogue_bench
