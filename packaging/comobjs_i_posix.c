/* The GUID definitions for C clients of the Linux package (C++ clients
 * compile comobjs_i.cpp), from the table generated from the IDL. */
#include "comobjs_h.h"

#define COMOBJS_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
#include "contract/guids.inc"
