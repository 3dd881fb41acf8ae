// The client header of the Linux package: the interfaces, GUID declarations
// and the part of the Windows API they are declared with (the stand-in run
// time, libcomplat). On Windows the header of this name is made by widl.
#pragma once

#include "contract/comobjs_interfaces.h"
