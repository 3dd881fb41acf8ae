// The rules of the catalogue's INI format, in one place for the module and
// the catalogue tool alike: how sections are named (and how a name is read
// back), the one level of "SameAs", a collection's keys and what its Count
// means, where the string list lives and what refers to it, and how a
// failed profile call becomes an HRESULT.
//
// Nothing here reads or writes a file: the module reads through
// support/ini_access.h, the tool through its own reader. docs/catalogue-format.md
// describes the format for people.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/windows_api.h"
#include "resources/string_ids.h"

namespace comobjs {

class NarrowBuffer;

namespace catalogue_format {

// ---- Section names ----
//
// An object of type T (the type name of the module's string table, such as
// "RunStrings") under prefix P at index i lives in section
//   P.T    or, for the prefix "^", T alone (an empty or null P gives ".T"),
// followed by ":i" in decimal when i is 0 or more. A collection's entries
// take the collection's section (after SameAs) as their prefix.

// The type names of the string table that a catalogue's sections carry.
constexpr const char* kCollectionTypeName = StringTableText(IDS_RUNSTRINGS);  // "RunStrings"
constexpr const char* kEntryTypeName = StringTableText(IDS_RUNSTRING);        // "RunString"

constexpr char kTopLevelPrefix[] = "^";
constexpr char kPrefixSeparator = '.';
constexpr char kIndexSeparator = ':';
constexpr LONG kNoIndex = -1;

// The section of type `typeName` under `prefix` at `index`. Throws std::bad_alloc.
std::string SectionName(std::string_view prefix, std::string_view typeName, LONG index = kNoIndex);
// `base` followed by ":" and `index` when the index is 0 or more, else `base`
// itself. Throws std::bad_alloc.
std::string IndexedSectionName(std::string_view base, LONG index);
// The same appended to `out`, then a terminator, for a wide prefix (`count`
// characters, narrowed as ToNarrow does). Throws std::bad_alloc.
void AppendSectionName(NarrowBuffer& out, const OLECHAR* prefix, size_t count, std::string_view typeName, LONG index);

// The inverse of SectionName for one type name, whose letters match in
// either case as the profile functions match section names.
enum class SectionMatch {
    Other,     // no prefix and index give this name for the type
    BadIndex,  // the type name, then ":" and what no index is written as
    Match,     // `prefix` and `index` give this name
};
struct SectionPlace {
    std::string prefix;  // as written in the name, "^" for the type alone
    LONG index = kNoIndex;
};
// Throws std::bad_alloc.
SectionMatch ParseSectionName(std::string_view section, std::string_view typeName, SectionPlace& place);

// ---- Redirection ----

constexpr char kSameAsKey[] = "SameAs";
// The section whose keys a load reads: the value of `section`'s SameAs when
// it is not empty, else `section` itself. The target's own SameAs is not
// followed: one level only. Saves never redirect.
inline std::string_view ValuesSection(std::string_view section, std::string_view sameAsValue) noexcept {
    return sameAsValue.empty() ? section : sameAsValue;
}

// ---- A collection's own keys ----
//
// The collection's section holds its name (the key named by the string
// table's IDS_NAME, "Name") and Count. A save writes Count = 0 first, then
// the entries, then Count = the entries written, in decimal; a load reads
// Count as GetPrivateProfileIntA does and loads entries 0 to Count - 1
// (none for a Count of 0 or less).

constexpr const char* kNameKey = StringTableText(IDS_NAME);  // "Name"
constexpr char kCountKey[] = "Count";

// The number of entries a Count loads.
constexpr LONG EntriesLoaded(LONG count) noexcept { return count > 0 ? count : 0; }

// A Count is taken as it reads up to this; above it, only when the file holds
// at least that many sections, so that a stray large Count cannot make a load
// create millions of empty entries.
constexpr LONG kCountWithoutCheck = 1 << 20;
inline bool CountNeedsCheck(LONG count) noexcept { return count > kCountWithoutCheck; }
// S_OK, or HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a Count the file's
// sections cannot back.
HRESULT CheckCount(LONG count, size_t sectionsInFile) noexcept;

// A Count's text as Windows reads it (optional sign, decimal digits up to
// the first other character, wrapped to 32 bits), and what else it shows.
struct CountText {
    LONG value = 0;
    bool hasDigits = false;
    bool prefixed = false;       // "0x", "0o", "0b": 0 on Windows, more for other readers
    bool outOfRange = false;     // beyond the signed 32-bit range
    bool plainDecimal = false;   // digits only, as a save writes it
};
CountText ReadCountText(std::string_view text) noexcept;

// ---- The string list ----
//
// A text value "@n" (n a decimal number other than 0) stands for text n of
// the INI file's string list when that text exists. Key "FileName" of section
// ":Strings" names the strings file (empty or missing: the INI file itself;
// ".\" or "./" at its start: relative to the INI file's folder). Text n is key
// n (decimal) of section "(%s)::Strings" (literally) of the strings file, else
// key n of ":Strings" of the INI file; the list ends before the first n where
// both are missing or empty.

constexpr char kStringListSection[] = ":Strings";
constexpr char kStringsFileKey[] = "FileName";
constexpr char kStringsFileSection[] = "(%s)::Strings";
constexpr char kReferenceMark = '@';

// n of a reference "@n" (text after the remark cut and trimming); 0 when the
// value refers to nothing. Throws std::bad_alloc.
LONG ReferenceNumber(std::string_view value);
// The key of text n. Throws std::bad_alloc.
std::string StringKey(LONG n);
// The strings file a "FileName" value names for `iniFile`. Throws std::bad_alloc.
std::string StringsFileFor(const std::string& iniFile, const std::string& fileNameValue);

// ---- Failures ----

// A failed profile call as an HRESULT: the error it left, or E_FAIL when it
// left none. Callers pass the error on as this result, never through the
// thread's last error.
inline HRESULT ProfileFailure(DWORD error) noexcept { return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL; }

}  // namespace catalogue_format
}  // namespace comobjs
