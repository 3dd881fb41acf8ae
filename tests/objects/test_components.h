// Components of the tests' own for the collector to create through real COM
// activation: each kind is a class registered with CoRegisterClassObject for
// the duration of a test. A component answers IDispatch and, by kind,
// IOrvexNamedObject, IOrvexPropStorage and IOrvexDeviceObject, and records
// every persistence and wiring call it receives.
#pragma once

#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"

namespace objects_test {

enum Trait : unsigned {
    kNamed = 1,       // answers IOrvexNamedObject
    kStorage = 2,     // answers IOrvexPropStorage
    kDevice = 4,      // answers IOrvexDeviceObject
    kNameFails = 8,   // GetName fails
};

struct Kind {
    const char* tag;
    CLSID clsid;
    unsigned traits;
    HRESULT saveResult;
    HRESULT loadResult;
};

// The kinds the tests use; every one is registered by ComponentClasses.
extern const Kind kNamedStore;   // named, storage (records calls)
extern const Kind kDeviceKind;   // named, device object (records UpdateInterfaces)
extern const Kind kAnonymous;    // IDispatch only: no IOrvexNamedObject
extern const Kind kFailing;      // named, storage whose IniSave and IniLoad fail
extern const Kind kMute;         // named, but GetName fails
extern const Kind kPlainStore;   // storage without a name
extern const CLSID kUnregistered;

constexpr HRESULT kSaveFailure = static_cast<HRESULT>(0x80070005L);  // E_ACCESSDENIED
constexpr HRESULT kLoadFailure = static_cast<HRESULT>(0x80070002L);  // file not found

struct Call {
    std::string component;  // the component's name when it was called (its tag when unnamed)
    std::string method;
    BSTR file = nullptr;    // the pointers as received
    BSTR section = nullptr;
    LONG index = 0;
    IUnknown* root = nullptr;
    IUnknown* desc = nullptr;
    IUnknown* io = nullptr;
    LONG flags = 0;
};

// Calls and lives of all components, in order.
struct Journal {
    static std::vector<Call>& Calls();
    static int& Created();
    static int& Alive();
    static void Clear();
    // "component.method" of every recorded call.
    static std::vector<std::string> Summary();
};

// Registers every kind for the calling thread's apartment; revokes them when
// destroyed. Construct after CoInitialize.
class ComponentClasses {
public:
    ComponentClasses();
    ~ComponentClasses();
    ComponentClasses(const ComponentClasses&) = delete;
    ComponentClasses& operator=(const ComponentClasses&) = delete;
    bool ok() const { return ok_; }

private:
    std::vector<DWORD> cookies_;
    bool ok_ = true;
};

// A record of the collector's input table.
_OBJECT_COLLECTION_DATA Entry(const char* name, const CLSID* clsid);

// The name of a component as it answers IOrvexNamedObject::GetName
// ("<unnamed>" when it does not answer).
std::string NameOf(IUnknown* component);

// An IUnknown that counts its references and is never deleted, for the
// three wiring pointers and for "not cleared first" checks.
class CountingUnknown : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(++refs); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(--refs); }
    long refs = 1;
};

}  // namespace objects_test
