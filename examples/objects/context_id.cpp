// Orvex.ComObjInit.1 from C++: ContextID written and read through the dual
// interface's vtable.
#include <cstdio>

#include "comobjs_h.h"

int main() {
    CoInitialize(nullptr);
    int rc = 1;
    DIOrvexComObjInit* ctx = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_OrvexComObjInit, nullptr, CLSCTX_INPROC_SERVER, IID_DIOrvexComObjInit,
                                  reinterpret_cast<void**>(&ctx));
    if (FAILED(hr)) {
        std::printf("cannot create Orvex.ComObjInit.1 (0x%08lX)\n", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    } else {
        BSTR text = SysAllocString(OLESTR("device-7"));
        hr = ctx->put_ContextID(text);
        SysFreeString(text);
        BSTR back = nullptr;
        if (SUCCEEDED(hr)) hr = ctx->get_ContextID(&back);
        if (SUCCEEDED(hr)) {
            std::printf("ContextID has %u characters\n", SysStringLen(back));
            std::printf("done\n");
            rc = 0;
        }
        SysFreeString(back);
        ctx->Release();
    }
    CoUninitialize();
    return rc;
}
