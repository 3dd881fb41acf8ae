// The client header of the Linux package: the interfaces, GUID declarations
// and the part of the Windows API they are declared with (the stand-in run
// time, libcomplat). On Windows the header of this name is made by widl.
// C++ gets the module's own declarations; C gets the same interfaces as
// structures with function tables (comobjs_c.h, generated from the IDL).
#pragma once

#ifdef __cplusplus
#include "contract/comobjs_interfaces.h"
#else
#include "comobjs_c.h"
#endif
