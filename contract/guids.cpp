// Defines the GUID constants that comobjs_interfaces.h declares.
#include "platform/windows_api.h"
#include "contract/comobjs_interfaces.h"

#define COMOBJS_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    EXTERN_C const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
#include "contract/guids.inc"
#undef COMOBJS_GUID
