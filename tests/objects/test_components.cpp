/*
 * Provides fake COM classes that can be created through ordinary activation and that write down
 * what is done to them. ComponentClasses registers one Factory per Kind, a Factory creates a
 * Component bound to that Kind, and the Kind's traits and result codes decide which interfaces
 * answer and what the calls return. Components append to the shared Journal, which a test empties
 * with Clear and then reads. The journal and the factories are static and use no locking, so they
 * outlast any single ComponentClasses object. The remaining helpers build collector input records
 * and read names back.
 */
#include "tests/objects/test_components.h"

#include "kit/bstr.h"
#include "tests/common/wide.h"

namespace objects_test {
namespace {

// {5C0B7E10-8A3D-4C61-9E2F-0D1A2B3C4D5x}: one family for the tests' classes.
constexpr CLSID TestClsid(unsigned char last) {
    // Only the last byte varies, so a new kind needs a value not yet used by the definitions
    // below.
    return CLSID{0x5C0B7E10, 0x8A3D, 0x4C61, {0x9E, 0x2F, 0x0D, 0x1A, 0x2B, 0x3C, 0x4D, last}};
}

// Every component implements all four interfaces; QueryInterface alone hides those that its kind
// lacks.
class Component : public IDispatch, public IOrvexNamedObject, public IOrvexPropStorage, public IOrvexDeviceObject {
public:
    explicit Component(const Kind& kind) : kind_(kind) {
        ++Journal::Created();
        ++Journal::Alive();
    }
    virtual ~Component() {
        SysFreeString(name_);
        --Journal::Alive();
    }

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Each of the four bases carries its own IUnknown, so one of them must be chosen and used
        // every time, or identity comparisons would break.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
            *ppv = static_cast<IDispatch*>(this);
        else if (IsEqualIID(riid, IID_IOrvexNamedObject) && (kind_.traits & kNamed))
            *ppv = static_cast<IOrvexNamedObject*>(this);
        else if (IsEqualIID(riid, IID_IOrvexPropStorage) && (kind_.traits & kStorage))
            *ppv = static_cast<IOrvexPropStorage*>(this);
        else if (IsEqualIID(riid, IID_IOrvexDeviceObject) && (kind_.traits & kDevice))
            *ppv = static_cast<IOrvexDeviceObject*>(this);
        // The null written above doubles as the "not found" flag, which also covers a known
        // interface whose trait is missing.
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++refs_); }
    STDMETHOD_(ULONG, Release)() override {
        // The count is copied first because refs_ no longer exists once the object has deleted
        // itself.
        const long n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IDispatch: no late binding of its own.
    STDMETHOD(GetTypeInfoCount)(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

    STDMETHOD(GetName)(BSTR* pVal) override {
        if (!pVal) return E_POINTER;
        *pVal = nullptr;
        if (kind_.traits & kNameFails) return E_FAIL;
        // A null name also yields a null copy, so ok is what separates that case from a failed
        // allocation.
        bool ok = true;
        *pVal = kit::CopyBstrExact(name_, &ok);
        return ok ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHOD(PutName)(BSTR newVal) override {
        SysFreeString(name_);
        bool ok = true;
        name_ = kit::CopyBstrExact(newVal, &ok);
        // Recorded after the change, so the journal shows the new name: naming a component "Scan"
        // gives "Scan.PutName".
        Record("PutName");
        return S_OK;
    }

    STDMETHOD(IniSave)(BSTR file, BSTR section, LONG index) override {
        // The reference points into the journal's vector and is valid only until the next call is
        // recorded, so the fields are filled at once.
        Call& c = Record("IniSave");
        // Only the pointer is kept, not the text, so it stays comparable but must not be read
        // after the caller frees the string.
        c.file = file;
        c.section = section;
        c.index = index;
        return kind_.saveResult;
    }
    STDMETHOD(IniLoad)(BSTR file, BSTR section, LONG index) override {
        Call& c = Record("IniLoad");
        c.file = file;
        c.section = section;
        c.index = index;
        return kind_.loadResult;
    }

    STDMETHOD(GetRootObject)(GUID*, void**) override { return E_NOTIMPL; }
    STDMETHOD(PutRootObject)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(GetDescObject)(GUID*, void**) override { return E_NOTIMPL; }
    STDMETHOD(PutDescObject)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(GetIOObject)(GUID*, void**) override { return E_NOTIMPL; }
    STDMETHOD(PutIOObject)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(UpdateInterfaces)(IUnknown* device, IUnknown* desc, IUnknown* io, LONG flags) override {
        Call& c = Record("UpdateInterfaces");
        c.root = device;
        c.desc = desc;
        c.io = io;
        c.flags = flags;
        return E_NOTIMPL;  // the collector ignores the result
    }

private:
    Call& Record(const char* method) {
        Call c;
        // The name is copied as text at the time of the call, so a later rename leaves earlier
        // records unchanged.
        c.component = name_ ? testing_support::Ascii(name_) : std::string(kind_.tag);
        c.method = method;
        Journal::Calls().push_back(c);
        return Journal::Calls().back();
    }

    const Kind& kind_;
    // A new component starts with one reference, which belongs to its creator.
    long refs_ = 1;
    BSTR name_ = nullptr;
};

class Factory : public IClassFactory {
public:
    explicit Factory(const Kind& kind) : kind_(kind) {}
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // Static objects: the counts only keep the run time honest.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* c = new Component(kind_);
        HRESULT hr = c->QueryInterface(riid, ppv);
        // Drops the creator's reference. After a successful query the count goes from 2 to 1 and
        // the caller owns the component; after a failed one it goes from 1 to 0 and the component
        // deletes itself.
        c->Release();
        return hr;
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    const Kind& kind_;
};

// Holds addresses only, so the kinds may be defined further down. kUnregistered is absent on
// purpose of the table: it is a class id that ComponentClasses never registers.
const Kind* const kAllKinds[] = {&kNamedStore, &kDeviceKind, &kAnonymous, &kFailing, &kMute, &kPlainStore};

}  // namespace

const Kind kNamedStore{"named-store", TestClsid(0x51), kNamed | kStorage, S_OK, S_OK};
const Kind kDeviceKind{"device", TestClsid(0x52), kNamed | kDevice, S_OK, S_OK};
const Kind kAnonymous{"anonymous", TestClsid(0x53), 0, S_OK, S_OK};
const Kind kFailing{"failing", TestClsid(0x54), kNamed | kStorage, kSaveFailure, kLoadFailure};
const Kind kMute{"mute", TestClsid(0x55), kNamed | kNameFails, S_OK, S_OK};
// S_FALSE still counts as success, so this kind shows whether a caller tests for S_OK exactly or
// for any success code.
const Kind kPlainStore{"plain-store", TestClsid(0x56), kStorage, S_FALSE, S_FALSE};
const CLSID kUnregistered = TestClsid(0x5F);

std::vector<Call>& Journal::Calls() {
    static std::vector<Call> calls;
    return calls;
}
int& Journal::Created() {
    static int n = 0;
    return n;
}
int& Journal::Alive() {
    static int n = 0;
    return n;
}
// Alive is left alone because components that still exist will decrement it later; resetting it
// would make the count negative.
void Journal::Clear() {
    Calls().clear();
    Created() = 0;
}
std::vector<std::string> Journal::Summary() {
    std::vector<std::string> out;
    for (const Call& c : Calls()) out.push_back(c.component + "." + c.method);
    return out;
}

ComponentClasses::ComponentClasses() {
    constexpr size_t kKinds = sizeof(kAllKinds) / sizeof(kAllKinds[0]);
    // One factory per kind for the whole run; they are never freed.
    static Factory* factories[kKinds] = {};
    for (size_t i = 0; i < kKinds; ++i) {
        // Factories are created on first use and reused by later ComponentClasses objects, while
        // the registrations are made anew each time.
        if (!factories[i]) factories[i] = new Factory(*kAllKinds[i]);
        DWORD cookie = 0;
        if (FAILED(CoRegisterClassObject(kAllKinds[i]->clsid, factories[i], CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &cookie))) {
            // One failed registration does not stop the others. Only successful ones leave a
            // cookie for the destructor to revoke.
            ok_ = false;
            continue;
        }
        cookies_.push_back(cookie);
    }
}

ComponentClasses::~ComponentClasses() {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

_OBJECT_COLLECTION_DATA Entry(const char* name, const CLSID* clsid) {
    _OBJECT_COLLECTION_DATA e{};
    // At most 30 characters are copied and the rest of the field stays zero. The step through
    // unsigned char prevents sign extension, so byte 0xE9 becomes 0x00E9 and not 0xFFE9.
    for (size_t i = 0; i < 30 && name[i]; ++i) e.wcObjName[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
    e.idsObjectName = 0;
    // The record points at the caller's CLSID, which must therefore outlive it.
    e.pclsidObject = const_cast<CLSID*>(clsid);
    e.piidObject = nullptr;
    return e;
}

std::string NameOf(IUnknown* component) {
    kit::ComPtr<IOrvexNamedObject> named;
    if (!component || FAILED(component->QueryInterface(IID_IOrvexNamedObject, named.put_void()))) return "<unnamed>";
    kit::UniqueBstr name;
    if (FAILED(named->GetName(name.put()))) return "<no name>";
    return testing_support::Ascii(name.get());
}

STDMETHODIMP CountingUnknown::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
}

}  // namespace objects_test
