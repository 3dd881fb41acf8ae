/* The sizes and offsets of the Linux client header's C declarations, for
 * c_layout_test.cpp to hold against the C++ declarations the module is built
 * with: the two are written separately, so a test keeps them equal. */
#include <stddef.h>

#include "comobjs_h.h"

const size_t comobjs_c_layout[] = {
    sizeof(GUID),
    sizeof(VARIANT),
    offsetof(VARIANT, u),
    sizeof(DISPPARAMS),
    offsetof(DISPPARAMS, cNamedArgs),
    sizeof(EXCEPINFO),
    offsetof(EXCEPINFO, bstrSource),
    offsetof(EXCEPINFO, pfnDeferredFillIn),
    offsetof(EXCEPINFO, scode),
    sizeof(_OBJECT_COLLECTION_DATA),
    offsetof(_OBJECT_COLLECTION_DATA, idsObjectName),
    offsetof(_OBJECT_COLLECTION_DATA, pclsidObject),
    offsetof(_OBJECT_COLLECTION_DATA, piidObject),
    sizeof(OLECHAR),
    sizeof(HRESULT),
    sizeof(LONG),
    sizeof(VARIANT_BOOL),
};
const size_t comobjs_c_layout_count = sizeof comobjs_c_layout / sizeof comobjs_c_layout[0];
