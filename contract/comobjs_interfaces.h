// C++ declarations of the module's interfaces, record and GUID constants.
// All of them are derived from comobjs.idl at build time
// (generate_contract.py writes contract/comobjs_idl.h into the build tree),
// so a member is declared once, in the IDL.
#pragma once

#include "contract/comobjs_idl.h"

// Implemented by other modules; COMWndProc calls slot 3. Not part of the
// type library.
struct IWindowMessageHandler : IUnknown {
    STDMETHOD(HandleWindowMessage)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
};
