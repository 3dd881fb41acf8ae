// Entries as a plain text table, one line per entry; line breaks and other
// control characters inside values are spelled out (\r, \n, \t).
#pragma once

#include <ostream>
#include <vector>

#include "tools/catalogue/catalogue_client.h"

namespace catalogue {

void WriteEntryTable(std::ostream& out, const std::vector<EntryValues>& entries);

}  // namespace catalogue
