#pragma once

#include <cstddef>

namespace catalogue_bench {

// sizeof the object a catalogue load creates for each entry.
size_t EntryObjectSize();

}  // namespace catalogue_bench
