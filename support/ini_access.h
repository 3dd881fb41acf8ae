// INI file primitives over the profile functions: numbered sections
// ("base:index"), one level of "SameAs" redirection, and typed values in the
// text forms of value_codecs.h. Nothing is cached between calls.
//
// Values are read whole: the std::string forms grow their buffer until the
// value fits, so no value, name or section is cut. The buffer forms cut to
// the caller's buffer and are kept for callers that hand a buffer over.
// Writes report the profile function's failure as an HRESULT.
//
// Apart from IndexedSectionName, no function here throws: allocation failure
// gives E_OUTOFMEMORY (or, for MakeIndexedSectionName, nullptr).
#pragma once

#include <string>

#include "platform/windows_api.h"

namespace comobjs {

// ---- Section names ----

// `base` itself when `index` is negative; otherwise a new text "base:index"
// (any 32-bit index fits), or nullptr when memory is short. Release it with
// FreeIndexedSectionName.
const char* MakeIndexedSectionName(const char* base, LONG index) noexcept;
// Releases `name` unless it is `base` itself.
void FreeIndexedSectionName(const char* name, const char* base) noexcept;
// The same name as a string. Throws std::bad_alloc.
std::string IndexedSectionName(const char* base, LONG index);

// ---- Plain profile read ----

// The whole value of `key` in `section` of `file`; a missing file, section or
// key reads as the empty text (S_OK). E_INVALIDARG for a null section, key or file.
HRESULT ReadProfileText(const char* section, const char* key, const char* file, std::string& value) noexcept;

// ---- Redirection ----

// The section to read from: the non-empty value of "SameAs" in `section`
// (the target's own "SameAs" is not followed), else `section` itself.
// *redirected, when given, tells which.
HRESULT ResolveSameAs(const char* section, std::string& target, const char* file, bool* redirected = nullptr) noexcept;
// Buffer form: the target cut to size - 1 bytes; true when the section redirects.
bool ResolveSameAs(const char* section, char* buffer, size_t size, const char* file) noexcept;

// ---- Typed reads (section built from `section` and `index`; pass -1 for a
// section already built and resolved) ----

HRESULT ReadIniText(const char* section, const char* key, LONG index, std::string& value, const char* file) noexcept;
// Buffer form: bytes placed in the buffer (cut to size - 1), without the terminator.
DWORD ReadIniText(const char* section, const char* key, LONG index, char* buffer, DWORD size, const char* file) noexcept;
// Whole value decoded with ParseNumberList; `count` in: slots, out: numbers found.
HRESULT ReadIniNumbers(const char* section, const char* key, LONG index, LONG* values, int& count,
                       const char* file) noexcept;
// Whole value decoded with ParseHexBytes; `count` in: capacity, out: bytes decoded.
HRESULT ReadIniBytes(const char* section, const char* key, LONG index, BYTE* bytes, int& count,
                     const char* file) noexcept;

// ---- Typed writes: S_OK, the profile function's error as
// HRESULT_FROM_WIN32, E_INVALIDARG or E_OUTOFMEMORY. A key is never deleted:
// a null value writes the empty value. ----

HRESULT WriteIniText(const char* section, const char* key, LONG index, const char* value, const char* file) noexcept;
// Decimal, or "0x" and lowercase hexadecimal when `hexadecimal`, joined by ",".
HRESULT WriteIniNumbers(const char* section, const char* key, LONG index, const LONG* values, int count,
                        bool hexadecimal, const char* file) noexcept;
// "0x" and two lowercase digits per byte; null bytes write the empty value.
HRESULT WriteIniBytes(const char* section, const char* key, LONG index, const BYTE* bytes, int count,
                      const char* file) noexcept;

// Releases narrow text obtained from LocalAlloc (section names of the
// persistence engine); null is ignored.
void FreeLocalText(char* text) noexcept;

}  // namespace comobjs
