// The module as a host uses it, for the catalogue benchmarks: a run-string
// collection loaded from and saved to a file through IOrvexPropStorage.
#pragma once

#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "platform/windows_api.h"

namespace catalogue_bench {

inline BSTR WideText(const std::string& ascii) {
    std::vector<OLECHAR> w(ascii.begin(), ascii.end());
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

class Module {
public:
    Module() {
        handle_ = LoadLibraryA(COMOBJS_MODULE_PATH);
        if (!handle_) return;
        using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
        auto get = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(handle_, "DllGetClassObject")));
        if (get) get(CLSID_BraktRunStrings, IID_IClassFactory, factory_.put_void());
    }
    bool ok() const { return factory_.get() != nullptr; }

    kit::ComPtr<IOrvexPropStorage> NewCollection() const {
        kit::ComPtr<IOrvexPropStorage> c;
        if (factory_) factory_->CreateInstance(nullptr, IID_IOrvexPropStorage, c.put_void());
        return c;
    }

    static Module& Instance() {
        static Module module;
        return module;
    }

private:
    HMODULE handle_ = nullptr;
    kit::ComPtr<IClassFactory> factory_;
};

// One IniLoad or IniSave with the prefix "^" and index -1.
inline HRESULT Persist(IOrvexPropStorage* c, const std::string& file, bool save) {
    BSTR name = WideText(file), prefix = WideText("^");
    const HRESULT hr = save ? c->IniSave(name, prefix, -1) : c->IniLoad(name, prefix, -1);
    SysFreeString(name);
    SysFreeString(prefix);
    return hr;
}
inline HRESULT LoadInto(IOrvexPropStorage* c, const std::string& file) { return Persist(c, file, false); }
inline HRESULT SaveFrom(IOrvexPropStorage* c, const std::string& file) { return Persist(c, file, true); }

inline LONG CountOf(IOrvexPropStorage* c) {
    kit::ComPtr<DIBraktRunStrings> list;
    LONG n = -1;
    if (SUCCEEDED(c->QueryInterface(IID_DIBraktRunStrings, list.put_void()))) list->get_Count(&n);
    return n;
}

}  // namespace catalogue_bench
