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

}  // namespace catalogue_bench
