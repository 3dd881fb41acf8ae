// Working with the module's run-string objects from a test: reading an
// entry's values, collections made and loaded through the module, a fake
// entry of the test's own, and class objects registered with COM for the
// length of a test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/variant.h"
#include "tests/common/loaded_module.h"
#include "tests/runstrings/catalogue_test_support.h"

namespace catalogue_test {

// ---- Values of an entry ----

struct EntryValues {
    std::string name, exe, params, title, message;
    LONG id = 0, moduleId = 0, vuvedId = 0;
    // Texts that came back null (the loaded ones never do).
    int nullTexts = 0;

    bool operator==(const EntryValues& o) const {
        return name == o.name && exe == o.exe && params == o.params && title == o.title && message == o.message &&
               id == o.id && moduleId == o.moduleId && vuvedId == o.vuvedId && nullTexts == o.nullTexts;
    }
};

inline std::ostream& operator<<(std::ostream& out, const EntryValues& v) {
    return out << "{Name=\"" << v.name << "\" ID=" << v.id << " ModuleID=" << v.moduleId << " Exe=\"" << v.exe
               << "\" Params=\"" << v.params << "\" DisplayTitle=\"" << v.title << "\" DisplayMessage=\""
               << v.message << "\" VuvedID=" << v.vuvedId << " null texts " << v.nullTexts << "}";
}

inline EntryValues ReadEntry(IUnknown* object) {
    EntryValues v;
    kit::ComPtr<DIBraktRunString3> entry;
    if (!object || FAILED(object->QueryInterface(IID_DIBraktRunString3, entry.put_void()))) {
        ADD_FAILURE() << "not an entry";
        return v;
    }
    auto text = [&](HRESULT (STDMETHODCALLTYPE DIBraktRunString3::*get)(BSTR*), std::string& out) {
        kit::UniqueBstr b;
        EXPECT_EQ(S_OK, (entry.get()->*get)(b.put()));
        if (!b) ++v.nullTexts;
        out = Narrow(b.get());
    };
    text(&DIBraktRunString3::get_Name, v.name);
    text(&DIBraktRunString3::get_Exe, v.exe);
    text(&DIBraktRunString3::get_Params, v.params);
    text(&DIBraktRunString3::get_DisplayTitle, v.title);
    text(&DIBraktRunString3::get_DisplayMessage, v.message);
    EXPECT_EQ(S_OK, entry->get_ID(&v.id));
    EXPECT_EQ(S_OK, entry->get_ModuleID(&v.moduleId));
    EXPECT_EQ(S_OK, entry->get_VuvedID(&v.vuvedId));
    return v;
}

// ---- Collections ----

inline LONG Count(DIBraktRunStrings* c) {
    LONG n = -1;
    EXPECT_EQ(S_OK, c->get_Count(&n));
    return n;
}

inline std::string Name(DIBraktRunStrings* c) {
    kit::UniqueBstr b;
    EXPECT_EQ(S_OK, c->get_Name(b.put()));
    return Narrow(b.get());
}

// Element i (1-based) as the list holds it.
inline kit::ComPtr<IDispatch> Item(DIBraktRunStrings* c, LONG i) {
    kit::UniqueVariant v;
    EXPECT_EQ(S_OK, c->get_Item(i, v.put())) << "Item(" << i << ")";
    if (v->vt != VT_DISPATCH) return kit::ComPtr<IDispatch>();
    return kit::ComPtr<IDispatch>(v->pdispVal);
}

inline std::vector<EntryValues> Entries(DIBraktRunStrings* c) {
    std::vector<EntryValues> out;
    const LONG n = Count(c);
    for (LONG i = 1; i <= n; ++i) out.push_back(ReadEntry(Item(c, i).get()));
    return out;
}

inline kit::ComPtr<IOrvexPropStorage> Storage(IUnknown* object) {
    kit::ComPtr<IOrvexPropStorage> s;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IOrvexPropStorage, s.put_void()));
    return s;
}

inline HRESULT IniLoad(IUnknown* object, const std::string& file, const char* prefix, LONG index) {
    auto f = Bstr(file);
    kit::UniqueBstr p = prefix ? Bstr(prefix) : kit::UniqueBstr();
    return Storage(object)->IniLoad(f.get(), p.get(), index);
}

inline HRESULT IniSave(IUnknown* object, const std::string& file, const char* prefix, LONG index) {
    auto f = Bstr(file);
    kit::UniqueBstr p = prefix ? Bstr(prefix) : kit::UniqueBstr();
    return Storage(object)->IniSave(f.get(), p.get(), index);
}

inline HRESULT PutName(IUnknown* object, BSTR name) {
    kit::ComPtr<IOrvexNamedObject> named;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IOrvexNamedObject, named.put_void()));
    return named->PutName(name);
}

// The classes of the catalogue, created through the module's class objects.
class CatalogueTest : public testing_support::ModuleTest {
protected:
    kit::ComPtr<DIBraktRunStrings2> NewCollection(REFCLSID clsid = CLSID_BraktRunStrings) {
        auto c = module().Create<DIBraktRunStrings2>(clsid, IID_DIBraktRunStrings2);
        EXPECT_TRUE(c) << "no collection from the module";
        return c;
    }
    kit::ComPtr<DIBraktRunString3> NewEntry(REFCLSID clsid = CLSID_BraktRunString) {
        auto e = module().Create<DIBraktRunString3>(clsid, IID_DIBraktRunString3);
        EXPECT_TRUE(e) << "no entry from the module";
        return e;
    }
    // A collection of class `clsid` loaded from `ini` (written to the test's
    // folder) with prefix "^" and index -1.
    kit::ComPtr<DIBraktRunStrings2> Loaded(const std::string& ini, REFCLSID clsid = CLSID_BraktRunStrings) {
        const std::string file = folder_.Write("loaded-" + std::to_string(++files_) + ".ini", ini);
        auto c = NewCollection(clsid);
        if (c) {
            EXPECT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
        }
        return c;
    }

    TempFolder folder_;
    int files_ = 0;
};

// "[RunStrings]" with Count and one section per entry (name, ID).
inline std::string CatalogueText(const std::vector<std::pair<std::string, LONG>>& entries) {
    std::string ini = "[RunStrings]\r\nCount=" + std::to_string(entries.size()) + "\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        ini += "[RunStrings.RunString:" + std::to_string(i) + "]\r\nName=" + entries[i].first +
               "\r\nID=" + std::to_string(entries[i].second) + "\r\n";
    }
    return ini;
}

// ---- A fake entry ----

// Answers DIBraktRunString (and, unless told otherwise, IOrvexPropStorage)
// with values of the test's choosing and records its IniSave calls. The
// pointer to hand to Add is Passed(): a plain IDispatch of its own, so that
// the pointer the collection keeps can be told from the one its query gets.
class FakeEntry : public DIBraktRunString, public IOrvexPropStorage {
public:
    struct SaveCall {
        std::string prefix;
        LONG index;
    };

    LONG id = 0;
    std::string name;
    HRESULT idResult = S_OK;
    HRESULT saveResult = S_OK;
    bool answersEntry = true;
    bool answersStorage = true;
    std::vector<SaveCall> saves;

    FakeEntry() : passed_(this) {}
    virtual ~FakeEntry() = default;
    FakeEntry(const FakeEntry&) = delete;
    FakeEntry& operator=(const FakeEntry&) = delete;
    IDispatch* Passed() { return &passed_; }
    LONG refs() const { return refs_; }

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *ppv = &passed_;
        } else if (answersEntry && IsEqualIID(iid, IID_DIBraktRunString)) {
            *ppv = static_cast<DIBraktRunString*>(this);
        } else if (answersStorage && IsEqualIID(iid, IID_IOrvexPropStorage)) {
            *ppv = static_cast<IOrvexPropStorage*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }  // lives on the test's stack

    // IDispatch
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // DIBraktRunString
    STDMETHOD(get_Name)(BSTR* pVal) override {
        *pVal = Bstr(name).detach();
        return S_OK;
    }
    STDMETHOD(get_ID)(LONG* pVal) override {
        *pVal = id;
        return idResult;
    }
    STDMETHOD(get_ModuleID)(LONG* pVal) override {
        *pVal = 0;
        return S_OK;
    }
    STDMETHOD(get_Exe)(BSTR* pVal) override {
        *pVal = nullptr;
        return S_OK;
    }
    STDMETHOD(get_Params)(BSTR* pVal) override {
        *pVal = nullptr;
        return S_OK;
    }

    // IOrvexPropStorage
    STDMETHOD(IniSave)(BSTR, BSTR bstrSection, LONG lIndex) override {
        saves.push_back({Narrow(bstrSection), lIndex});
        return saveResult;
    }
    STDMETHOD(IniLoad)(BSTR, BSTR, LONG) override { return S_OK; }

private:
    struct PlainDispatch : IDispatch {
        explicit PlainDispatch(FakeEntry* owner) : owner_(owner) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return owner_->QueryInterface(iid, ppv); }
        STDMETHOD_(ULONG, AddRef)() override { return owner_->AddRef(); }
        STDMETHOD_(ULONG, Release)() override { return owner_->Release(); }
        STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
        STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
            return E_NOTIMPL;
        }
        FakeEntry* owner_;
    };
    PlainDispatch passed_;
    LONG refs_ = 0;
};

// ---- Class objects registered for a test ----

// Registers a class object that hands creation on to the module's own factory
// for `clsid` and counts the instances it made. Revoked on destruction.
class CountingClassObject : public IClassFactory {
public:
    CountingClassObject(testing_support::LoadedModule& module, REFCLSID clsid) : inner_(module.Factory(clsid)) {
        EXPECT_TRUE(inner_);
        EXPECT_EQ(S_OK, CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
    }
    virtual ~CountingClassObject() { Revoke(); }
    void Revoke() {
        if (cookie_) CoRevokeClassObject(cookie_);
        cookie_ = 0;
        inner_ = nullptr;
    }
    int created() const { return created_; }

    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** ppv) override {
        ++created_;
        if (!inner_) return CLASS_E_CLASSNOTAVAILABLE;
        return inner_->CreateInstance(outer, iid, ppv);
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    kit::ComPtr<IClassFactory> inner_;
    DWORD cookie_ = 0;
    int created_ = 0;
    LONG refs_ = 0;
};

inline bool ClassAvailable(REFCLSID clsid) {
    kit::ComPtr<IClassFactory> cf;
    return SUCCEEDED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, cf.put_void()));
}

// For its lifetime the module's classes are not registered with COM: when
// they are (registration lives in the Wine prefix, or in the registry file
// on Linux), the module unregisters them and registers them again at the end.
class ClassesUnregistered {
public:
    explicit ClassesUnregistered(testing_support::LoadedModule& module) : module_(module) {
        if (ClassAvailable(CLSID_BraktRunStrings) || ClassAvailable(CLSID_BraktRunStringsCOB)) {
            EXPECT_EQ(S_OK, module_.unregisterServer());
            restore_ = true;
        }
    }
    ~ClassesUnregistered() {
        if (restore_) {
            EXPECT_EQ(S_OK, module_.registerServer());
        }
    }
    ClassesUnregistered(const ClassesUnregistered&) = delete;
    ClassesUnregistered& operator=(const ClassesUnregistered&) = delete;

private:
    testing_support::LoadedModule& module_;
    bool restore_ = false;
};

}  // namespace catalogue_test
