// The size of the module's entry object, for the floor with objects: what a
// load must allocate for each entry. Only the type is taken from the module's
// headers; nothing of its code is linked.
#include "bench/entry_size.h"

#include "kit/object_wrappers.h"
#include "runstrings/run_string.h"

namespace catalogue_bench {

size_t EntryObjectSize() { return sizeof(kit::CComObject<comobjs::CBraktRunString>); }

}  // namespace catalogue_bench
