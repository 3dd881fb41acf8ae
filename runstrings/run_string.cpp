#include "runstrings/run_string.h"

namespace comobjs {

// The one instantiation both entry classes share, compiled once here.
template class CBraktRunStringImpl<CBraktRunString, &CLSID_BraktRunString>;

}  // namespace comobjs
