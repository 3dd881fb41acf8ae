// Entries as a plain text table with a header line, or as tab-separated
// values without one; one line per entry either way. Line breaks, tabs and
// other control characters inside values are spelled out (\r, \n, \t).
#pragma once

#include <string>
#include <vector>

#include "tools/catalogue/catalogue_client.h"

namespace catalogue {

std::string EntryTable(const std::vector<EntryValues>& entries);
std::string EntryTsv(const std::vector<EntryValues>& entries);

}  // namespace catalogue
