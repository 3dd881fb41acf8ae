// A window with a pointer's room of extra bytes for window-procedure tests: a real
// message-only window on Windows, the stand-in's window elsewhere.
#pragma once

#include "platform/windows_api.h"

namespace testing_support {

#ifdef _WIN32
inline HWND CreateTestWindow() {
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.cbWndExtra = sizeof(LONG_PTR);  // room for the handler pointer
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ComobjsTestWindow";
        return RegisterClassA(&wc);
    }();
    (void)atom;
    return CreateWindowExA(0, "ComobjsTestWindow", "abc", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}
inline void DestroyTestWindow(HWND hwnd) { DestroyWindow(hwnd); }
// Names under which C and C++ callers import the procedure: stdcall
// decorations on 32-bit; on 64-bit the C name is plain.
#ifdef _WIN64
inline const char* const kWindowProcExports[] = {"COMWndProc", "?COMWndProc@@YA_JPEAUHWND__@@I_K_J@Z"};
#else
inline const char* const kWindowProcExports[] = {"_COMWndProc@16", "?COMWndProc@@YGJPAUHWND__@@IIJ@Z"};
#endif
#else
// Room for a pointer: four bytes on 32-bit Windows, eight here.
inline HWND CreateTestWindow() { return PlatformCreateTestWindow(static_cast<INT>(sizeof(void*))); }
inline void DestroyTestWindow(HWND hwnd) { PlatformDestroyTestWindow(hwnd); }
inline const char* const kWindowProcExports[] = {"COMWndProc"};
#endif

}  // namespace testing_support
