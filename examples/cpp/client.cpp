// A compiled client of the run-string catalogue: loads a catalogue file into
// a Brakt.RunStrings collection and reads it through DIBraktRunStrings2.
// It needs only what the installed package gives: comobjs_h.h and the GUIDs.
//
//   example_client CATALOGUE.ini            the registered classes (CoCreateInstance)
//   example_client CATALOGUE.ini MODULE     MODULE loaded directly (no registration)
//
// The file name should be a full path: the module hands it to the profile
// functions, which look bare names up in the Windows folder.
#include <cstdio>
#include <string>
#include <vector>

#include "comobjs_h.h"

namespace {

// An HRESULT as Windows prints it: 8 hexadecimal digits (HRESULT is signed,
// and wider integer types would extend its sign), and the common cause
// where there is one.
void PrintFailure(const char* what, HRESULT hr) {
    std::fprintf(stderr, "%s failed (0x%08lX)", what, static_cast<unsigned long>(static_cast<ULONG>(hr)));
    if (hr == REGDB_E_CLASSNOTREG) {
        std::fprintf(stderr, ": the module is not registered for this width"
                             " (regsvr32 comobjs.dll on Windows, comobjs-register on Linux)");
    }
    std::fprintf(stderr, "\n");
}

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);

// Releases an interface pointer at the end of its scope.
template <class T>
struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }
    void reset() {
        if (p) p->Release();
        p = nullptr;
    }
    T** put() {
        reset();
        return &p;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    T* operator->() const { return p; }
};

// Frees a BSTR at the end of its scope.
struct Text {
    BSTR b = nullptr;
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { SysFreeString(b); }
    BSTR* put() {
        SysFreeString(b);
        b = nullptr;
        return &b;
    }
};

// Narrow text as the module's BSTR (the module narrows it again with the same code page).
BSTR ToBstr(const std::string& text) {
    std::vector<OLECHAR> wide(text.size() + 1);
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    return SysAllocStringLen(wide.data(), n > 0 ? static_cast<UINT>(n - 1) : 0);
}

// A BSTR for printing: UTF-8.
std::string Utf8(BSTR text) {
    if (!text || SysStringLen(text) == 0) return std::string();
    const int len = static_cast<int>(SysStringLen(text));
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, len, &out[0], n, nullptr, nullptr);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

void PrintEntry(const char* label, IDispatch* dispatch) {
    Held<DIBraktRunString3> entry;
    if (FAILED(dispatch->QueryInterface(IID_DIBraktRunString3, entry.put_void()))) return;
    Text name, exe, title;
    LONG id = 0;
    entry->get_Name(name.put());
    entry->get_ID(&id);
    entry->get_Exe(exe.put());
    entry->get_DisplayTitle(title.put());
    std::printf("%s%ld  %s  [%s]  %s\n", label, static_cast<long>(id), Utf8(name.b).c_str(), Utf8(title.b).c_str(),
                Utf8(exe.b).c_str());
}

int List(DIBraktRunStrings2* runStrings, const char* catalogue) {
    // Load the catalogue: collection section "RunStrings" (prefix "^", no index).
    Held<IOrvexPropStorage> storage;
    HRESULT hr = runStrings->QueryInterface(IID_IOrvexPropStorage, storage.put_void());
    if (SUCCEEDED(hr)) {
        Text file, prefix;
        file.b = ToBstr(catalogue);
        prefix.b = ToBstr("^");
        hr = storage->IniLoad(file.b, prefix.b, -1);
    }
    if (FAILED(hr)) {
        PrintFailure("IniLoad", hr);
        return 3;
    }

    Text name;
    LONG count = 0;
    runStrings->get_Name(name.put());
    runStrings->get_Count(&count);
    std::printf("collection %s: %ld entries\n", Utf8(name.b).c_str(), static_cast<long>(count));

    // Item is 1-based and hands out a VARIANT holding the entry.
    for (LONG i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        if (SUCCEEDED(runStrings->get_Item(i, &item)) && item.vt == VT_DISPATCH) PrintEntry("  ", item.pdispVal);
        VariantClear(&item);
    }

    Held<IDispatch> found;
    if (SUCCEEDED(runStrings->IDFind(8, found.put()))) PrintEntry("IDFind(8): ", found.p);
    Text wanted;
    wanted.b = ToBstr("Copy settings");
    if (SUCCEEDED(runStrings->NameFind(wanted.b, found.put()))) PrintEntry("NameFind: ", found.p);
    if (runStrings->IDFind(999, found.put()) == E_FAIL) std::printf("IDFind(999): no such entry\n");
    return 0;
}

int Run(const char* catalogue, const char* modulePath) {
    HMODULE module = nullptr;
    int rc = 3;
    {
        Held<DIBraktRunStrings2> runStrings;
        HRESULT hr;
        if (modulePath) {
            // Registration-free: the module's own class factory.
            module = LoadLibraryA(modulePath);
            auto getClassObject = module ? reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(
                                               GetProcAddress(module, "DllGetClassObject")))
                                         : nullptr;
            if (!getClassObject) {
                std::fprintf(stderr, "cannot load %s\n", modulePath);
                if (module) FreeLibrary(module);
                return 3;
            }
            Held<IClassFactory> factory;
            hr = getClassObject(CLSID_BraktRunStrings, IID_IClassFactory, factory.put_void());
            if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_DIBraktRunStrings2, runStrings.put_void());
        } else {
            hr = CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_DIBraktRunStrings2,
                                  runStrings.put_void());
        }
        if (FAILED(hr)) {
            PrintFailure("creating Brakt.RunStrings", hr);
        } else {
            rc = List(runStrings.p, catalogue);
        }
    }
    if (module) FreeLibrary(module);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: example_client CATALOGUE.ini [MODULE]\n");
        return 2;
    }
    CoInitialize(nullptr);
    const int rc = Run(argv[1], argc == 3 ? argv[2] : nullptr);
    CoUninitialize();
    return rc;
}
