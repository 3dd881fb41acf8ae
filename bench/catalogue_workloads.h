// Workloads beside the load and save, shared by the native and the Windows
// benchmarks: finds in a loaded catalogue, and late-bound property gets.
#pragma once

#include <cstddef>

#include "contract/comobjs_interfaces.h"
#include "platform/windows_api.h"

namespace catalogue_bench {

// Seconds. The first find of each kind builds its index; the others are
// timed over many finds of entries spread over the list (and a few misses)
// and given per find.
struct FindFigures {
    double firstID = -1, perID = -1, firstName = -1, perName = -1;
};
// On a collection just loaded from CatalogueText(n): false when a find gives
// the wrong entry.
bool MeasureFinds(IOrvexPropStorage* collection, size_t n, FindFigures& f);

// Seconds per call: GetIDsOfNames of one name, Invoke of the property get
// with the DISPID known, and the two together as a late-bound client does.
struct LateBoundFigures {
    double getIDs = -1, invoke = -1, both = -1;
};
bool MeasureLateBound(IDispatch* entry, LateBoundFigures& f);

}  // namespace catalogue_bench
