// The module as a client on another thread or in another process uses it:
// through the proxies of the module's merged proxy/stub. Every result taken
// through a proxy is compared with the same calls made on the object's own
// thread. Built against the generated client header only, as a client is.
//
//   apartment_test --registered MODULE DATA_DIR WORK_DIR
//     the module registered with DllRegisterServer, then every case;
//   apartment_test --regfree MODULE DATA_DIR WORK_DIR MANIFEST
//     the module unregistered, an MTA client with the manifest's activation
//     context, the module registered again;
//   apartment_test --mta - DATA_DIR WORK_DIR
//     the MTA client cases alone, on whatever registration the machine has.
// Prints "ok ..." or "FAIL ..." per check and "END <failures>".
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "comobjs_h.h"

namespace {

int g_failures = 0;
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
CanUnloadFn g_canUnload = nullptr;  // the loaded module's DllCanUnloadNow

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    Ptr(Ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~Ptr() { reset(); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::string& s) {
        std::wstring w(s.begin(), s.end());
        b_ = SysAllocStringLen(w.c_str(), static_cast<UINT>(w.size()));
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR get() const { return b_; }
    BSTR* put() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    std::string text() const {
        std::string out;
        for (UINT i = 0; b_ && i < SysStringLen(b_); ++i) out += b_[i] < 128 ? static_cast<char>(b_[i]) : '?';
        return out;
    }

private:
    BSTR b_ = nullptr;
};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string ReadFile(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

// Runs body on a thread of its own in the apartment given; an STA thread
// pumps its messages while it waits for others (see WaitPumping).
struct ThreadStart {
    DWORD apartment;
    const std::function<void()>* body;
};

DWORD WINAPI ThreadMain(void* p) {
    auto* s = static_cast<ThreadStart*>(p);
    if (FAILED(CoInitializeEx(nullptr, s->apartment))) return 1;
    (*s->body)();
    CoUninitialize();
    return 0;
}

// Starts body on a thread of its own in the apartment given.
HANDLE StartThread(ThreadStart* start) { return CreateThread(nullptr, 0, ThreadMain, start, 0, nullptr); }

void OnThread(DWORD apartment, const std::function<void()>& body) {
    ThreadStart start{apartment, &body};
    HANDLE thread = StartThread(&start);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// Waits for a handle while serving the calls that come to this STA.
void WaitPumping(HANDLE handle) {
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, 60000, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1) return;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

struct Paths {
    std::string data;  // the example catalogue's folder
    std::string work;  // where the saves go
    std::string catalogue() const { return data + "\\tools.ini"; }
};

// The calling thread's error object after a call: the one set before it
// ("sentinel"), none, or another one (the module's, which it must not publish).
std::string SetSentinelError() {
    Ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return "no CreateErrorInfo";
    create->SetDescription(const_cast<LPOLESTR>(L"sentinel"));
    Ptr<IErrorInfo> info;
    create->QueryInterface(IID_IErrorInfo, info.put_void());
    SetErrorInfo(0, info.get());
    return "";
}

std::string TakeErrorState() {
    Ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return "none";
    Bstr text;
    info->GetDescription(text.put());
    return text.text() == "sentinel" ? "sentinel" : "other: " + text.text();
}

// DllCanUnloadNow once everything of a case is released; S_OK may come a
// moment after the last release, once it has reached the object's thread.
HRESULT CanUnloadWhenSettled() {
    HRESULT hr = S_FALSE;
    for (int i = 0; i < 100 && hr != S_OK; ++i) {
        hr = g_canUnload();
        if (hr != S_OK) WaitForSingleObject(GetCurrentProcess(), 10);
    }
    return hr;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// --- one catalogue, loaded, walked, searched and saved ---------------------

std::string EntryText(IDispatch* dispatch) {
    Ptr<DIBraktRunString3> entry;
    if (!dispatch) return "(null)";
    HRESULT hr = dispatch->QueryInterface(IID_DIBraktRunString3, entry.put_void());
    if (FAILED(hr)) return "QI " + Hex(hr);
    Bstr name, title, message, exe, params;
    LONG id = -1, module = -1, vuved = -1;
    std::string out;
    out += Hex(entry->get_Name(name.put())) + Hex(entry->get_ID(&id)) + Hex(entry->get_ModuleID(&module));
    out += Hex(entry->get_Exe(exe.put())) + Hex(entry->get_Params(params.put()));
    out += Hex(entry->get_DisplayTitle(title.put())) + Hex(entry->get_DisplayMessage(message.put()));
    out += Hex(entry->get_VuvedID(&vuved));
    return out + " " + name.text() + "|" + std::to_string(id) + "|" + std::to_string(module) + "|" + exe.text() +
           "|" + params.text() + "|" + title.text() + "|" + message.text() + "|" + std::to_string(vuved);
}

struct CatalogueResults {
    std::vector<std::string> lines;
    std::string saved;  // the bytes IniSave wrote
    bool operator==(const CatalogueResults& o) const { return lines == o.lines && saved == o.saved; }
};

CatalogueResults WorkCatalogue(IUnknown* object, const Paths& paths, const std::string& saveAs) {
    CatalogueResults r;
    auto add = [&](const std::string& label, const std::string& value) { r.lines.push_back(label + ": " + value); };
    Ptr<DIBraktRunStrings2> runStrings;
    Ptr<IOrvexPropStorage> storage;
    HRESULT hr = object->QueryInterface(IID_DIBraktRunStrings2, runStrings.put_void());
    add("QI DIBraktRunStrings2", Hex(hr));
    hr = object->QueryInterface(IID_IOrvexPropStorage, storage.put_void());
    add("QI IOrvexPropStorage", Hex(hr));
    if (!runStrings || !storage) return r;

    Bstr file(paths.catalogue()), prefix("^");
    add("IniLoad", Hex(storage->IniLoad(file.get(), prefix.get(), -1)));
    LONG count = -1;
    Bstr name;
    hr = runStrings->get_Count(&count);
    add("Count", Hex(hr) + " " + std::to_string(count));
    hr = runStrings->get_Name(name.put());
    add("Name", Hex(hr) + " " + name.text());

    // For Each: the collection's enumerator, one element at a time.
    Ptr<IUnknown> enumUnknown;
    Ptr<IEnumVARIANT> items;
    add("_NewEnum", Hex(runStrings->get__NewEnum(enumUnknown.put())));
    if (enumUnknown) add("QI IEnumVARIANT", Hex(enumUnknown->QueryInterface(IID_IEnumVARIANT, items.put_void())));
    for (int guard = 0; items && guard < 100; ++guard) {
        VARIANT item;
        VariantInit(&item);
        ULONG fetched = 0;
        if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
        add("each", item.vt == VT_DISPATCH ? EntryText(item.pdispVal) : "vt " + std::to_string(item.vt));
        VariantClear(&item);
    }
    VARIANT item;
    VariantInit(&item);
    hr = runStrings->get_Item(2, &item);
    add("Item(2)", Hex(hr) + " " + (item.vt == VT_DISPATCH ? EntryText(item.pdispVal) : "vt"));
    VariantClear(&item);

    Ptr<IDispatch> found;
    hr = runStrings->IDFind(8, found.put());
    add("IDFind(8)", Hex(hr) + " " + EntryText(found.get()));
    Bstr wanted("Copy settings");
    hr = runStrings->NameFind(wanted.get(), found.put());
    add("NameFind", Hex(hr) + " " + EntryText(found.get()));
    hr = runStrings->IDFindAll(7, found.put());
    Ptr<DIBraktRunStrings> all;
    LONG allCount = -1;
    if (found) found->QueryInterface(IID_DIBraktRunStrings, all.put_void());
    if (all) all->get_Count(&allCount);
    add("IDFindAll(7)", Hex(hr) + " " + std::to_string(allCount));

    // A lookup without a match: E_FAIL, and no error object of the module's.
    SetSentinelError();
    hr = runStrings->IDFind(999, found.put());
    add("IDFind(999)", Hex(hr) + (found ? " not null" : " null"));
    r.lines.push_back("error object after IDFind(999): " + TakeErrorState());

    const std::string out = paths.work + "\\" + saveAs;
    DeleteFileA(out.c_str());
    Bstr outFile(out);
    add("IniSave", Hex(storage->IniSave(outFile.get(), prefix.get(), -1)));
    r.saved = ReadFile(out);
    return r;
}

// --- every interface of every class ----------------------------------------

struct Probe {
    const IID* iid;
    const char* name;
    std::function<std::string(IUnknown*, const Paths&)> call;
};

template <class I>
Ptr<I> As(IUnknown* u, const IID& iid) {
    Ptr<I> p;
    u->QueryInterface(iid, p.put_void());
    return p;
}

std::string CallDispatch(IUnknown* u, const wchar_t* member) {
    auto d = As<IDispatch>(u, IID_IDispatch);
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
    HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return "GetIDsOfNames " + Hex(hr);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    std::string out = Hex(hr) + " " + std::to_string(id);
    if (SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BSTR)) && result.vt == VT_BSTR)
        out += " " + Narrow(std::wstring(result.bstrVal, SysStringLen(result.bstrVal)));
    VariantClear(&result);
    Ptr<ITypeInfo> info;
    hr = d->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put());
    return out + " GetTypeInfo " + Hex(hr);
}

std::string RunStringCalls(IUnknown* u, int level) {
    std::string out;
    auto one = As<DIBraktRunString>(u, IID_DIBraktRunString);
    Bstr name;
    out += Hex(one->get_Name(name.put()));
    out += name.text();
    if (level >= 2) {
        Bstr title;
        out += Hex(As<DIBraktRunString2>(u, IID_DIBraktRunString2)->get_DisplayTitle(title.put()));
        out += title.text();
    }
    if (level >= 3) {
        LONG vuved = -1;
        out += Hex(As<DIBraktRunString3>(u, IID_DIBraktRunString3)->get_VuvedID(&vuved));
        out += std::to_string(vuved);
    }
    return out;
}

std::string StorageCalls(IUnknown* u, const Paths& paths, const char* section, LONG index, const char* saveAs) {
    auto storage = As<IOrvexPropStorage>(u, IID_IOrvexPropStorage);
    Bstr file(paths.catalogue()), sec(section);
    std::string out = "load " + Hex(storage->IniLoad(file.get(), sec.get(), index));
    auto named = As<IOrvexNamedObject>(u, IID_IOrvexNamedObject);
    Bstr name;
    if (named) out += " " + Hex(named->GetName(name.put()));
    out += " " + name.text();
    const std::string path = paths.work + "\\" + saveAs;
    DeleteFileA(path.c_str());
    Bstr out_file(path);
    out += " save " + Hex(storage->IniSave(out_file.get(), sec.get(), index));
    return out + " [" + ReadFile(path) + "]";
}

std::string NamedCalls(IUnknown* u) {
    auto named = As<IOrvexNamedObject>(u, IID_IOrvexNamedObject);
    Bstr name("given name"), back;
    std::string out = Hex(named->PutName(name.get()));
    out += Hex(named->GetName(back.put()));
    return out + " " + back.text();
}

std::string CollectorCalls(IUnknown* u) {
    auto collector = As<DIOrvexCollector>(u, IID_DIOrvexCollector);
    LONG count = -1;
    std::string out = Hex(collector->get_Count(&count));
    out += " " + std::to_string(count);
    IDispatch* none = nullptr;
    out += " byIndex(0) " + Hex(collector->GetIDispatchByIndex(0, &none));
    Bstr nobody("nobody");
    SetSentinelError();
    out += " byName " + Hex(collector->GetIDispatchByName(nobody.get(), &none));
    return out + " error object " + TakeErrorState();
}

// A list of two components and its end: what the proxy must carry whole.
std::string CollectorInitCalls(IUnknown* u) {
    auto init = As<IOrvexCollectorInit>(u, IID_IOrvexCollectorInit);
    _OBJECT_COLLECTION_DATA list[3] = {};
    GUID runStrings = CLSID_BraktRunStrings, comObjInit = CLSID_OrvexComObjInit, dispatch = IID_IDispatch;
    const wchar_t* names[] = {L"First tools", L"Context"};
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; names[i][c]; ++c) list[i].wcObjName[c] = names[i][c];
        list[i].idsObjectName = 100 + i;
        list[i].piidObject = &dispatch;
    }
    list[0].pclsidObject = &runStrings;
    list[1].pclsidObject = &comObjInit;
    LONG created = -1;
    std::string out = Hex(init->CreateComponents(3, list, &created));
    out += " created " + std::to_string(created);
    auto collector = As<DIOrvexCollector>(u, IID_DIOrvexCollector);
    LONG count = -1;
    collector->get_Count(&count);
    out += " count " + std::to_string(count);
    VARIANT item;
    VariantInit(&item);
    HRESULT hr = collector->get_Item(1, &item);
    out += " Item(1) " + Hex(hr);
    if (item.vt == VT_DISPATCH) {
        auto named = As<IOrvexNamedObject>(item.pdispVal, IID_IOrvexNamedObject);
        Bstr name;
        if (named) out += " " + Hex(named->GetName(name.put()));
        out += " " + name.text();
    }
    VariantClear(&item);
    return out;
}

struct ClassProbes {
    const CLSID* clsid;
    const char* name;
    std::vector<Probe> probes;
};

std::vector<ClassProbes> AllClasses() {
    auto runString = [](int level) { return [level](IUnknown* u, const Paths&) { return RunStringCalls(u, level); }; };
    auto named = [](IUnknown* u, const Paths&) { return NamedCalls(u); };
    auto entryStorage = [](IUnknown* u, const Paths& p) {
        return StorageCalls(u, p, "RunStrings.RunString", 1, "entry_save.ini");
    };
    auto listStorage = [](IUnknown* u, const Paths& p) { return StorageCalls(u, p, "^", -1, "list_save.ini"); };
    auto runStrings = [](IUnknown* u, const Paths&) {
        auto list = As<DIBraktRunStrings>(u, IID_DIBraktRunStrings);
        LONG count = -1;
        Bstr name;
        std::string out = Hex(list->get_Count(&count));
        out += std::to_string(count);
        out += Hex(list->get_Name(name.put()));
        return out + name.text();
    };
    auto runStrings2 = [](IUnknown* u, const Paths&) {
        auto list = As<DIBraktRunStrings2>(u, IID_DIBraktRunStrings2);
        Ptr<IDispatch> all;
        std::string out = Hex(list->NameFindAll(Bstr("none").get(), all.put()));
        Ptr<IDispatch> entry;
        CoCreateInstance(CLSID_BraktRunString, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, entry.put_void());
        out += " Add " + Hex(list->Add(entry.get()));
        LONG count = -1;
        list->get_Count(&count);
        return out + " count " + std::to_string(count);
    };
    auto dispatch = [](const wchar_t* member) {
        return [member](IUnknown* u, const Paths&) { return CallDispatch(u, member); };
    };
    auto noCall = [](IUnknown*, const Paths&) { return std::string(); };
    std::vector<Probe> entry = {{&IID_DIBraktRunString3, "DIBraktRunString3", runString(3)},
                                {&IID_DIBraktRunString2, "DIBraktRunString2", runString(2)},
                                {&IID_DIBraktRunString, "DIBraktRunString", runString(1)},
                                {&IID_IOrvexPropStorage, "IOrvexPropStorage", entryStorage},
                                {&IID_IOrvexNamedObject, "IOrvexNamedObject", named},
                                {&IID_IDispatch, "IDispatch", dispatch(L"Name")}};
    std::vector<Probe> list = {{&IID_DIBraktRunStrings2, "DIBraktRunStrings2", runStrings2},
                               {&IID_DIBraktRunStrings, "DIBraktRunStrings", runStrings},
                               {&IID_IOrvexPropStorage, "IOrvexPropStorage", listStorage},
                               {&IID_IOrvexNamedObject, "IOrvexNamedObject", named},
                               {&IID_IDispatch, "IDispatch", dispatch(L"Count")}};
    return {
        {&CLSID_OrvexCollector,
         "OrvexCollector",
         {{&IID_DIOrvexCollector, "DIOrvexCollector", [](IUnknown* u, const Paths&) { return CollectorCalls(u); }},
          {&IID_IOrvexCollectorInit, "IOrvexCollectorInit",
           [](IUnknown* u, const Paths&) { return CollectorInitCalls(u); }},
          // Listed by the class, answered by its components only.
          {&IID_IOrvexDeviceObject, "IOrvexDeviceObject", noCall},
          {&IID_IOrvexPropStorage, "IOrvexPropStorage",
           [](IUnknown* u, const Paths& p) { return StorageCalls(u, p, "Collector", 0, "collector_save.ini"); }},
          {&IID_IOrvexNamedObject, "IOrvexNamedObject", named},
          {&IID_IDispatch, "IDispatch", dispatch(L"Count")}}},
        {&CLSID_OrvexComObjInit,
         "OrvexComObjInit",
         {{&IID_DIOrvexComObjInit, "DIOrvexComObjInit",
           [](IUnknown* u, const Paths&) {
               auto init = As<DIOrvexComObjInit>(u, IID_DIOrvexComObjInit);
               Bstr in("context 7"), back;
               std::string out = Hex(init->put_ContextID(in.get()));
               out += Hex(init->get_ContextID(back.put()));
               return out + " " + back.text();
           }},
          {&IID_IDispatch, "IDispatch", dispatch(L"ContextID")}}},
        {&CLSID_BraktRunStrings, "BraktRunStrings", list},
        {&CLSID_BraktRunString, "BraktRunString", entry},
        {&CLSID_BraktRunStringsCOB, "BraktRunStringsCOB", list},
        {&CLSID_BraktRunStringCOB, "BraktRunStringCOB", entry},
    };
}

// What one client sees of one class: a line per interface.
std::vector<std::string> ProbeClass(const ClassProbes& cls, const Paths& paths) {
    std::vector<std::string> out;
    Ptr<IUnknown> object;
    HRESULT hr = CoCreateInstance(*cls.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void());
    out.push_back(std::string("create ") + Hex(hr));
    if (!object) return out;
    for (const Probe& probe : cls.probes) {
        Ptr<IUnknown> itf;
        hr = object->QueryInterface(*probe.iid, itf.put_void());
        std::string line = std::string(probe.name) + " QI " + Hex(hr);
        if (itf) line += " " + probe.call(itf.get(), paths);
        out.push_back(line);
    }
    return out;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "    " + l + "\n";
    return out;
}

// --- the cases --------------------------------------------------------------

// MTA client against each class and the catalogue, compared with an STA
// client that holds the objects on its own thread.
void MtaClientCases(const Paths& paths, const std::string& label) {
    for (const ClassProbes& cls : AllClasses()) {
        std::vector<std::string> direct, marshalled;
        OnThread(COINIT_APARTMENTTHREADED, [&] { direct = ProbeClass(cls, paths); });
        OnThread(COINIT_MULTITHREADED, [&] { marshalled = ProbeClass(cls, paths); });
        bool allCalled = direct.size() == cls.probes.size() + 1;
        for (const std::string& line : direct) {
            if (line.find("QI 0x80004002") != std::string::npos && line.find("IOrvexDeviceObject") == 0) continue;
            if (line.find(" 0x00000000") == std::string::npos) allCalled = false;
        }
        Check(allCalled, label + cls.name + ": every interface answers on the object's thread");
        Check(direct == marshalled, label + cls.name + ": an MTA client gets the same from every interface");
        if (direct != marshalled) std::printf("  own thread:\n%s  MTA:\n%s", Join(direct).c_str(), Join(marshalled).c_str());
    }

    CatalogueResults direct, marshalled;
    OnThread(COINIT_APARTMENTTHREADED, [&] {
        Ptr<IUnknown> o;
        if (SUCCEEDED(CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, o.put_void())))
            direct = WorkCatalogue(o.get(), paths, "direct.ini");
    });
    OnThread(COINIT_MULTITHREADED, [&] {
        Ptr<IUnknown> o;
        if (SUCCEEDED(CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, o.put_void())))
            marshalled = WorkCatalogue(o.get(), paths, "marshalled.ini");
    });
    const std::string four = "Count: 0x00000000 4";
    bool loaded = false;
    int each = 0;
    for (const std::string& l : direct.lines) {
        loaded = loaded || l == four;
        each += l.rfind("each: 0x00000000", 0) == 0;
    }
    Check(loaded && each == 4 && !direct.saved.empty(), label + "the catalogue loads, walks and saves on its own thread");
    if (!(loaded && each == 4)) std::printf("%s", Join(direct.lines).c_str());
    Check(direct == marshalled, label + "IniLoad, For Each, the finds and IniSave give the same from an MTA client");
    if (!(direct == marshalled)) {
        std::printf("  own thread:\n%s  MTA:\n%s", Join(direct.lines).c_str(), Join(marshalled.lines).c_str());
        std::printf("  saved %zu and %zu bytes\n", direct.saved.size(), marshalled.saved.size());
    }
    const std::string sentinel = "error object after IDFind(999): sentinel";
    bool directKept = false, marshalledKept = false;
    for (const std::string& l : direct.lines) directKept = directKept || l == sentinel;
    for (const std::string& l : marshalled.lines) marshalledKept = marshalledKept || l == sentinel;
    Check(directKept && marshalledKept,
          label + "a failed lookup leaves the caller's error object as it was, on the object's thread and across the proxy");
}

// STA to STA: one thread hands the collection to another, which finds an
// entry by ID and saves the collection.
void StaHandoffCase(const Paths& paths) {
    OnThread(COINIT_APARTMENTTHREADED, [&] {
        Ptr<IUnknown> object;
        HRESULT hr =
            CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void());
        auto storage = As<IOrvexPropStorage>(object.get(), IID_IOrvexPropStorage);
        Bstr file(paths.catalogue()), prefix("^");
        if (storage) hr = storage->IniLoad(file.get(), prefix.get(), -1);
        Check(hr == S_OK, "STA: the collection loads (" + Hex(hr) + ")");
        IStream* stream = nullptr;
        hr = CoMarshalInterThreadInterfaceInStream(IID_DIBraktRunStrings2, object.get(), &stream);
        Check(hr == S_OK, "STA: DIBraktRunStrings2 marshals to another thread (" + Hex(hr) + ")");
        if (FAILED(hr)) return;
        const std::string out = paths.work + "\\handed.ini";
        DeleteFileA(out.c_str());
        std::string found, result;
        const std::function<void()> second = [&] {
            Ptr<DIBraktRunStrings2> list;
            HRESULT hr2 = CoGetInterfaceAndReleaseStream(stream, IID_DIBraktRunStrings2, list.put_void());
            result = "unmarshal " + Hex(hr2);
            if (!list) return;
            Ptr<IDispatch> entry;
            hr2 = list->IDFind(8, entry.put());
            found = Hex(hr2) + " " + EntryText(entry.get());
            Ptr<IOrvexPropStorage> save;
            hr2 = list->QueryInterface(IID_IOrvexPropStorage, save.put_void());
            result += " QI " + Hex(hr2);
            if (save) {
                Bstr outFile(out), prefix2("^");
                result += " save " + Hex(save->IniSave(outFile.get(), prefix2.get(), -1));
            }
        };
        ThreadStart start{COINIT_APARTMENTTHREADED, &second};
        HANDLE thread = StartThread(&start);
        WaitPumping(thread);
        CloseHandle(thread);
        Ptr<IDispatch> own;
        auto list = As<DIBraktRunStrings2>(object.get(), IID_DIBraktRunStrings2);
        hr = list->IDFind(8, own.put());
        const std::string expected = Hex(hr) + " " + EntryText(own.get());
        Check(found == expected && expected.find("Scan photo") != std::string::npos,
              "second STA finds entry 8 as the first does (" + found + ")");
        const std::string direct = paths.work + "\\handed_direct.ini";
        Bstr directFile(direct);
        storage->IniSave(directFile.get(), prefix.get(), -1);
        Check(result == "unmarshal 0x00000000 QI 0x00000000 save 0x00000000" && !ReadFile(out).empty() &&
                  ReadFile(out) == ReadFile(direct),
              "second STA saves the collection as its own thread does (" + result + ")");
    });
    const HRESULT hr = CanUnloadWhenSettled();
    Check(hr == S_OK, "DllCanUnloadNow is S_OK once both STAs released the collection and its proxies (" + Hex(hr) + ")");
}

// After the MTA clients: COM's host apartment made their objects. Wine's
// keeps a reference to a class factory it used for as long as the
// apartment lives, so there the module stays locked; recorded.
void UnloadAfterMtaCase() {
    const HRESULT hr = CanUnloadWhenSettled();
    if (UnderWine() && hr == S_FALSE) {
        std::printf("note: under Wine DllCanUnloadNow stays S_FALSE after the MTA clients\n");
        return;
    }
    Check(hr == S_OK, "DllCanUnloadNow is S_OK once the MTA clients released everything (" + Hex(hr) + ")");
}

// Which key lets LoadRegTypeLib with locale 0 (what the type library's
// marshaler and most clients ask for) find the library: the neutral-locale
// path. Without it only 0x409 finds it.
void NeutralLocaleCase(HRESULT (STDAPICALLTYPE* registerServer)()) {
    const wchar_t* path = sizeof(void*) == 8 ? L"TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0\\0\\win64"
                                             : L"TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0\\0\\win32";
    auto load = [](LCID lcid) {
        Ptr<ITypeLib> lib;
        return LoadRegTypeLib(LIBID_COMOBJSLib, 1, 0, lcid, lib.put());
    };
    Check(load(0) == S_OK && load(0x409) == S_OK, "LoadRegTypeLib finds the library for locale 0 and 0x409");
    Check(RegDeleteKeyW(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS, "the neutral-locale path removed");
    const HRESULT without = load(0);
    Check(without == TYPE_E_LIBNOTREGISTERED && load(0x409) == S_OK,
          "without it locale 0 is not found (" + Hex(without) + ") and 0x409 still is");
    Check(registerServer() == S_OK && load(0) == S_OK, "registering again brings locale 0 back");
}

std::vector<DWORD> Surrogates() {
    std::vector<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
        if (lstrcmpiW(e.szExeFile, L"dllhost.exe") == 0) ids.push_back(e.th32ProcessID);
    }
    CloseHandle(snap);
    return ids;
}

// Out of process through the system's surrogate (AppID DllSurrogate).
void LocalServerCase() {
    const std::vector<DWORD> before = Surrogates();
    Ptr<DIOrvexComObjInit> remote;
    HRESULT hr = CoCreateInstance(CLSID_OrvexComObjInit, nullptr, CLSCTX_LOCAL_SERVER, IID_DIOrvexComObjInit,
                                  remote.put_void());
    if (UnderWine() && sizeof(void*) == 8 && FAILED(hr)) {
        // A 64-bit client in a 64-bit Wine prefix: Wine's surrogate does not
        // find the 64-bit registration ("class not registered") and the
        // creation fails with E_NOINTERFACE; recorded, README says so.
        std::printf("note: CLSCTX_LOCAL_SERVER from a 64-bit client under Wine: %s\n", Hex(hr).c_str());
        Check(hr == E_NOINTERFACE, "Wine's 64-bit surrogate refuses the class with E_NOINTERFACE (" + Hex(hr) + ")");
        return;
    }
    Check(hr == S_OK, "CLSCTX_LOCAL_SERVER creates the class in the surrogate (" + Hex(hr) + ")");
    if (!remote) return;
    Bstr in("far away"), back;
    hr = remote->put_ContextID(in.get());
    HRESULT hr2 = remote->get_ContextID(back.put());
    Check(hr == S_OK && hr2 == S_OK && back.text() == "far away", "a call reaches the object in the surrogate");
    // The client's proxy comes from this module's proxy/stub factory.
    Check(g_canUnload() == S_FALSE, "DllCanUnloadNow is S_FALSE while the client holds the surrogate's proxy");
    std::vector<HANDLE> started;
    for (DWORD id : Surrogates()) {
        bool old = false;
        for (DWORD b : before) old = old || b == id;
        if (!old) started.push_back(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    }
    Check(started.size() == 1 && started[0], "one surrogate process serves it");
    remote.reset();
    hr = CanUnloadWhenSettled();
    Check(hr == S_OK, "DllCanUnloadNow is S_OK once the proxy is released (" + Hex(hr) + ")");
    for (HANDLE h : started) {
        if (!h) continue;
        const bool ended = WaitForSingleObject(h, UnderWine() ? 1000 : 30000) == WAIT_OBJECT_0;
        if (!ended && UnderWine()) {
            // Wine's surrogate stays once its objects are gone; recorded, and
            // ended here so that it holds nothing of the test's.
            std::printf("note: Wine's surrogate is still running a second after the release\n");
            TerminateProcess(h, 0);
        } else {
            Check(ended, "the surrogate ends once the object is released");
        }
        CloseHandle(h);
    }
}

// Registration-free: an activation context from the manifest around the
// MTA client, with nothing registered.
void RegistrationFreeCases(const std::string& manifest, const std::string& modulePath, const Paths& paths) {
    // The module and the manifest side by side, as a program ships them.
    const std::string dirA = paths.work + "\\regfree";
    CreateDirectoryA(dirA.c_str(), nullptr);
    const std::string copiedManifest = dirA + "\\client.manifest";
    Check(CopyFileA(modulePath.c_str(), (dirA + "\\comobjs.dll").c_str(), FALSE) &&
              CopyFileA(manifest.c_str(), copiedManifest.c_str(), FALSE),
          "the module and the manifest copied side by side");
    const std::wstring source = Wide(copiedManifest), dir = Wide(dirA);
    ACTCTXW ctx = {};
    ctx.cbSize = sizeof ctx;
    ctx.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
    ctx.lpSource = source.c_str();
    ctx.lpAssemblyDirectory = dir.c_str();
    HANDLE context = CreateActCtxW(&ctx);
    Check(context != INVALID_HANDLE_VALUE, "the shipped manifest makes an activation context");
    if (context == INVALID_HANDLE_VALUE) return;
    // An activation context is the thread's own: activated on the client's.
    auto client = [&](const char* kind) {
        ULONG_PTR cookie = 0;
        ActivateActCtx(context, &cookie);
        CatalogueResults r;
        Ptr<IUnknown> o;
        HRESULT hr = CoCreateInstance(CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, o.put_void());
        if (o) r = WorkCatalogue(o.get(), paths, "regfree.ini");
        o.reset();
        DeactivateActCtx(0, cookie);
        bool four = false;
        for (const std::string& l : r.lines) four = four || l == "Count: 0x00000000 4";
        return std::make_tuple(hr, four && !r.saved.empty(), r.lines.empty() ? std::string() : r.lines[0]);
    };
    std::tuple<HRESULT, bool, std::string> sta, mta;
    // Both ProgIDs of a class, from the manifest alone. The activation
    // context may answer a CLSID of its own for the class: what counts is
    // that it creates the class.
    OnThread(COINIT_APARTMENTTHREADED, [&] {
        ULONG_PTR cookie = 0;
        ActivateActCtx(context, &cookie);
        for (const wchar_t* progId : {L"Brakt.RunStrings.1", L"Brakt.RunStrings"}) {
            CLSID clsid = {};
            HRESULT hr = CLSIDFromProgID(progId, &clsid);
            Ptr<IOrvexNamedObject> named;
            if (SUCCEEDED(hr))
                hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOrvexNamedObject, named.put_void());
            std::string out;
            if (named) out = NamedCalls(named.get());
            Check(hr == S_OK && out.find("given name") != std::string::npos,
                  "registration-free: ProgID " + Narrow(progId) + " creates the class (" + Hex(hr) + ")");
        }
        DeactivateActCtx(0, cookie);
    });
    OnThread(COINIT_APARTMENTTHREADED, [&] { sta = client("STA"); });
    Check(std::get<0>(sta) == S_OK && std::get<1>(sta),
          "registration-free: an STA client creates, loads and saves (" + Hex(std::get<0>(sta)) + ")");
    OnThread(COINIT_MULTITHREADED, [&] { mta = client("MTA"); });
    if (UnderWine() && !std::get<1>(mta)) {
        // Wine's host apartment, which holds an apartment-threaded object for
        // an MTA client, does not look in the client's activation context for
        // the interfaces' proxy/stub; recorded, and README says so.
        std::printf("note: registration-free MTA client under Wine: create %s, %s\n", Hex(std::get<0>(mta)).c_str(),
                    std::get<2>(mta).c_str());
    } else {
        Check(std::get<0>(mta) == S_OK && std::get<1>(mta),
              "registration-free: an MTA client creates, loads and saves through the proxies (" +
                  Hex(std::get<0>(mta)) + ")");
    }
    ReleaseActCtx(context);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (argc < 5 || (mode != "--mta" && mode != "--registered" && mode != "--regfree")) {
        std::fprintf(stderr,
                     "usage: apartment_test --registered MODULE DATA_DIR WORK_DIR\n"
                     "       apartment_test --regfree MODULE DATA_DIR WORK_DIR MANIFEST\n"
                     "       apartment_test --mta - DATA_DIR WORK_DIR\n");
        return 2;
    }
    Paths paths{argv[3], argv[4]};
    CreateDirectoryA(paths.work.c_str(), nullptr);
    // The main thread stays in the MTA: it keeps COM's host apartment and
    // the proxies' machinery alive for the cases' threads.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (mode == "--mta") {
        MtaClientCases(paths, "");
    } else {
        HMODULE module = LoadLibraryA(argv[2]);
        using Entry = HRESULT(STDAPICALLTYPE*)();
        auto entry = [&](const char* name) {
            return module ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
        };
        const Entry registerServer = entry("DllRegisterServer"), unregisterServer = entry("DllUnregisterServer");
        Check(registerServer && unregisterServer, "the module loads");
        if (!registerServer || !unregisterServer) return 1;
        if (mode == "--regfree" && argc >= 6) {
            // Nothing registered for the run; registered again afterwards for
            // the other tests of the prefix.
            Check(unregisterServer() == S_OK, "DllUnregisterServer");
            RegistrationFreeCases(argv[5], argv[2], paths);
        } else {
            const HRESULT hr = registerServer();
            Check(hr == S_OK, "DllRegisterServer (" + Hex(hr) + ")");
            g_canUnload = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
            // The cases without COM's host apartment first: after them every
            // proxy, stub and object is gone again.
            NeutralLocaleCase(registerServer);
            StaHandoffCase(paths);
            LocalServerCase();
            MtaClientCases(paths, "");
            UnloadAfterMtaCase();
        }
        if (mode == "--regfree") registerServer();
        FreeLibrary(module);
    }
    CoUninitialize();
    std::printf("END %d\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
