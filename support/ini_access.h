// The module's door to the profile functions for the catalogue: every read
// and write of the run-string layer goes through here, and every failure
// comes back as an HRESULT (catalogue_format::ProfileFailure), never through
// the thread's last error. The format's rules (names, SameAs, Count) are
// those of support/catalogue_format.h; nothing is cached between calls.
//
// Values, names, sections and file names are used whole: reads grow their
// buffer until the value fits. No function here throws: allocation failure
// gives E_OUTOFMEMORY.
#pragma once

#include <cstddef>
#include <string>

#include "platform/profile_texts.h"
#include "platform/windows_api.h"

namespace comobjs {

// ---- Reads ----

// The whole value of `key` in `section` of `file`; a missing file, section or
// key reads as the empty text (S_OK). E_INVALIDARG for a null section, key or file.
HRESULT ReadProfileText(const char* section, const char* key, const char* file, std::string& value) noexcept;
// The same, telling a missing key (*present false, value empty) from an
// empty one.
HRESULT ReadProfileValue(const char* section, const char* key, const char* file, std::string& value,
                         bool* present) noexcept;
// Value i of `texts` becomes what ReadProfileText(section, keys[i], file)
// gives, with one lookup of the section.
HRESULT ReadProfileKeys(const char* section, const LPCSTR* keys, size_t count, const char* file,
                        ProfileTexts& texts) noexcept;
// The same for the keys of `keys`, read from many sections in turn.
HRESULT ReadProfileKeys(const char* section, ProfileKeyList& keys, const char* file, ProfileTexts& texts) noexcept;

// The section to read from (catalogue_format::ValuesSection with the value of
// `section`'s SameAs). *redirected, when given, tells whether it redirects.
HRESULT ResolveSameAs(const char* section, std::string& target, const char* file, bool* redirected = nullptr) noexcept;

// A collection's Count as the profile functions read it, 0 when missing,
// refused as catalogue_format::CheckCount says (then *count is 0).
HRESULT ReadIniCount(const char* section, const char* file, LONG* count) noexcept;

// ---- Writes: S_OK, the profile function's failure, E_INVALIDARG or
// E_OUTOFMEMORY. A key is never deleted by a null value: it writes the empty
// value. ----

HRESULT WriteIniText(const char* section, const char* key, LONG index, const char* value, const char* file) noexcept;
// Decimal, or "0x" and lowercase hexadecimal when `hexadecimal`, joined by ",".
HRESULT WriteIniNumbers(const char* section, const char* key, LONG index, const LONG* values, int count,
                        bool hexadecimal, const char* file) noexcept;
// values[i] for keys[i], in turn, stopping at the first failure. A section
// the file does not have yet is written in one go where the engine answers.
HRESULT WriteIniKeys(const char* section, const LPCSTR* keys, const LPCSTR* values, size_t count,
                     const char* file) noexcept;
// Takes `key` out of `section`.
HRESULT RemoveIniKey(const char* section, const char* key, const char* file) noexcept;

}  // namespace comobjs
