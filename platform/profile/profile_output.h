// How answers reach the caller of the profile functions: the truncation
// rules of a caller's buffer and the number rule of GetPrivateProfileIntA.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_api.h"

namespace profile::detail {

// A text: cut to size - 1 bytes and terminated; returns the bytes copied.
// Size 0 leaves the buffer alone.
uint32_t CopyText(std::string_view text, char* buf, uint32_t size) noexcept;

// A list of names, each followed by NUL, then one more NUL. Returns the
// bytes up to and including the last name's NUL. A list that does not fit
// with a byte to spare is cut to size - 2 bytes and followed by two NULs,
// and size - 2 is returned.
uint32_t CopyList(const std::vector<std::string>& names, char* buf, uint32_t size) noexcept;

// The default as the functions use it: one pair of outer quotes removed,
// and for a value (not a key list) trailing spaces cut first.
std::string_view PrepareDefault(const char* def, bool forValue) noexcept;

// Blanks, an optional sign and decimal digits up to the first other byte,
// modulo 2^32; text without digits gives 0.
uint32_t ParseProfileInt(std::string_view text) noexcept;

}  // namespace profile::detail
