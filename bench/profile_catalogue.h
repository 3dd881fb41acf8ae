// The run-string catalogue the profile benchmarks load and save: a
// collection section with Name and Count, and one section of 8 keys per
// entry ("RunStrings.RunString:i"). Shared by the engine benchmark and the
// kernel32 one so that both work on the same files.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace profile_bench {

extern const char* const kCollection;                // "RunStrings"
extern const std::vector<std::string> kEntryKeys;  // the 8 keys of an entry

std::string EntrySection(int index);
// The value of `key` of entry `index`; `round` changes it for a save.
std::string EntryValue(const std::string& key, int index, int round);
// The whole file's text.
std::string CatalogueText(int entries);
std::string CatalogueFileName(int entries);  // "catalogue_<n>.ini"

}  // namespace profile_bench
