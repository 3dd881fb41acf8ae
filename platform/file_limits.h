// The largest text file the system reads whole: INI files and strings files
// through the profile engine, the stand-in registry file. A larger one is
// refused with ERROR_FILE_TOO_LARGE before a byte of it is read, so that a
// runaway or hostile file cannot take the process's memory. The limit sits
// well above the largest catalogue the benchmarks load (1,000,000 entries,
// about 310 MB); the engine's offsets are 32-bit, which it also respects.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint64_t kMaxTextFileBytes = uint64_t{1} << 30;  // 1 GiB

// ERROR_FILE_TOO_LARGE, for the stand-in where windows_api.h has none.
inline constexpr uint32_t kErrorFileTooLarge = 223;

}  // namespace platform
