// Brakt.RunStrings.1 from C++: IniLoad through IOrvexPropStorage, lookups
// through DIBraktRunStrings2 and an entry's properties through
// DIBraktRunString3. The catalogue's full path is the first argument.
#include <cstdio>
#include <string>
#include <vector>

#include "comobjs_h.h"

namespace {

BSTR ToBstr(const char* text) {
    std::vector<OLECHAR> wide(std::char_traits<char>::length(text) + 1);
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    return SysAllocStringLen(wide.data(), n > 0 ? static_cast<UINT>(n - 1) : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: objects_run_strings CATALOGUE.ini\n");
        return 2;
    }
    CoInitialize(nullptr);
    int rc = 1;
    DIBraktRunStrings2* runStrings = nullptr;
    IOrvexPropStorage* storage = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_DIBraktRunStrings2,
                                  reinterpret_cast<void**>(&runStrings));
    if (SUCCEEDED(hr)) hr = runStrings->QueryInterface(IID_IOrvexPropStorage, reinterpret_cast<void**>(&storage));
    if (SUCCEEDED(hr)) {
        // A missing file or section loads empty and succeeds.
        BSTR file = ToBstr(argv[1]);
        BSTR prefix = ToBstr("^");
        hr = storage->IniLoad(file, prefix, -1);
        SysFreeString(file);
        SysFreeString(prefix);
    }
    if (SUCCEEDED(hr)) {
        LONG count = 0;
        runStrings->get_Count(&count);
        std::printf("%ld entries\n", static_cast<long>(count));
        IDispatch* found = nullptr;
        if (SUCCEEDED(runStrings->IDFind(8, &found))) {
            DIBraktRunString3* entry = nullptr;
            if (SUCCEEDED(found->QueryInterface(IID_DIBraktRunString3, reinterpret_cast<void**>(&entry)))) {
                LONG module = 0;
                entry->get_ModuleID(&module);
                std::printf("IDFind(8): ModuleID %ld\n", static_cast<long>(module));
                entry->Release();
            }
            found->Release();
        }
        // A miss is E_FAIL, with no error object.
        found = nullptr;
        if (runStrings->IDFind(999, &found) == E_FAIL) std::printf("IDFind(999): E_FAIL\n");
        if (found) found->Release();
        std::printf("done\n");
        rc = 0;
    } else {
        std::printf("failed (0x%08lX)\n", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    }
    if (storage) storage->Release();
    if (runStrings) runStrings->Release();
    CoUninitialize();
    return rc;
}
