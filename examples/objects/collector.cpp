// Orvex.Collector.1 from C++: a host fills the collector from a table of
// names and classes (an empty name ends it), then finds a component by name.
#include <cstdio>

#include "comobjs_h.h"

int main() {
    CoInitialize(nullptr);
    int rc = 1;
    DIOrvexCollector* collector = nullptr;
    IOrvexCollectorInit* init = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_OrvexCollector, nullptr, CLSCTX_INPROC_SERVER, IID_DIOrvexCollector,
                                  reinterpret_cast<void**>(&collector));
    if (SUCCEEDED(hr)) hr = collector->QueryInterface(IID_IOrvexCollectorInit, reinterpret_cast<void**>(&init));
    if (SUCCEEDED(hr)) {
        _OBJECT_COLLECTION_DATA table[2] = {};
        const OLECHAR* name = OLESTR("Launcher");
        for (int i = 0; name[i] != 0; ++i) table[0].wcObjName[i] = name[i];
        table[0].pclsidObject = const_cast<GUID*>(&CLSID_BraktRunString);
        table[0].piidObject = const_cast<GUID*>(&IID_DIBraktRunString3);
        LONG created = 0;
        hr = init->CreateComponents(2, table, &created);
        std::printf("created %ld component(s)\n", static_cast<long>(created));
    }
    if (SUCCEEDED(hr)) {
        // The component is found by the name the table gave it.
        BSTR wanted = SysAllocString(OLESTR("Launcher"));
        IDispatch* component = nullptr;
        hr = collector->GetIDispatchByName(wanted, &component);
        SysFreeString(wanted);
        if (SUCCEEDED(hr)) {
            std::printf("GetIDispatchByName: found\n");
            component->Release();
        }
        // A name that is not there is E_FAIL.
        wanted = SysAllocString(OLESTR("nosuch"));
        component = nullptr;
        if (collector->GetIDispatchByName(wanted, &component) == E_FAIL) std::printf("nosuch: E_FAIL\n");
        SysFreeString(wanted);
        if (component) component->Release();
    }
    if (SUCCEEDED(hr)) {
        std::printf("done\n");
        rc = 0;
    } else {
        std::printf("failed (0x%08lX)\n", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    }
    if (init) init->Release();
    if (collector) collector->Release();
    CoUninitialize();
    return rc;
}
