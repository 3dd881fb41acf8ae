// A tiny in-process server for the stand-in run time's module and activation
// tests: one class, a lock count, a string table and its own instance handle.
#pragma once

#include "platform/windows_api.h"

namespace platform_test {

// {5A1C0DE1-7E57-4C0B-9A11-5E4E7E400001}
const CLSID kServerClass = {0x5A1C0DE1, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x5E, 0x4E, 0x7E, 0x40, 0x00, 0x01}};
const char16_t kServerClassText[] = u"{5A1C0DE1-7E57-4C0B-9A11-5E4E7E400001}";
const char16_t kServerProgId[] = u"Platform.TestServer.1";

// {5A1C0DE1-7E57-4C0B-9A11-5E4E7E400002}: the one interface of the server's objects.
const IID kServerObjectIid = {0x5A1C0DE1, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x5E, 0x4E, 0x7E, 0x40, 0x00, 0x02}};
struct IServerObject : IUnknown {
    STDMETHOD_(LONG, Magic)() = 0;
};
const LONG kServerMagic = 0x5EB7E4;

// The server's string table.
const UINT kStringHello = 101;
const UINT kStringAccented = 102;
const UINT kStringEmpty = 103;

// Exported by the server: the instance handle it computes for itself.
typedef HMODULE (*ServerInstanceFn)();
typedef LONG (*ServerLockCountFn)();

}  // namespace platform_test
