// The one switch between the real Windows API and the stand-in run time.
// Everything else in the tree includes this header and uses Windows names.
#pragma once

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <ole2.h>
#  include <oleauto.h>
#  include <olectl.h>
#  define COMOBJS_EXPORT
// Wide literal of the platform's WCHAR type.
#  define COMOBJS_W(s) L##s
#else
#  include "platform/posix/win_api.h"
#  define COMOBJS_EXPORT __attribute__((visibility("default")))
#  define COMOBJS_W(s) u##s
#endif
