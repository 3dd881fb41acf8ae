// The module's exported functions.
#pragma once

#include "platform/windows_api.h"

#define COMOBJS_API EXTERN_C COMOBJS_EXPORT

COMOBJS_API HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
COMOBJS_API HRESULT STDAPICALLTYPE DllCanUnloadNow();
COMOBJS_API HRESULT STDAPICALLTYPE DllRegisterServer();
COMOBJS_API HRESULT STDAPICALLTYPE DllUnregisterServer();
COMOBJS_API HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, LPCWSTR pszCmdLine);
COMOBJS_API LRESULT CALLBACK COMWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Process attach and detach, from DllMain or the stand-in's load hooks.
// `processEnding`: the process exits, its other threads are gone and may
// have left locks held, and its memory goes back to the system anyway.
void ModuleAttach(HINSTANCE instance) noexcept;
void ModuleDetach(bool processEnding) noexcept;
