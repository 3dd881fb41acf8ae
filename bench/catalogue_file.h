// The catalogue the load and save benchmarks work on: a collection section
// with Name and Count and one section per entry with its eight keys (about
// 305 bytes an entry, CRLF line ends). A load reads nine keys an entry: the
// eight and "SameAs".
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace catalogue_bench {

constexpr size_t kEntryKeyCount = 8;
extern const std::array<const char*, kEntryKeyCount> kEntryKeys;  // in the order a save writes them

std::string EntrySection(size_t index);
// The stored value of `key` (an index into kEntryKeys) of entry `index`.
std::string EntryValue(size_t key, size_t index);
// The whole file.
std::string CatalogueText(size_t entries);

// The same catalogue as a translated one is written: every third entry's
// DisplayTitle is "@k", text k of the string list in the strings file
// kStringsFileName beside it (section ":Strings", key "FileName", names it).
// With `references` false the "@" is a "T" instead: the same bytes, plain
// text, so that the two loads differ by the references alone.
constexpr size_t kStringListTexts = 100;
extern const char kStringsFileName[];
std::string ReferencingCatalogueText(size_t entries, bool references);
std::string StringsFileText();

}  // namespace catalogue_bench
