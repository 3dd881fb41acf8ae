// A collector from the loaded module, with the tests' component classes
// registered; at the end every component must be gone and the module idle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/bstr.h"
#include "kit/variant.h"
#include "tests/common/loaded_module.h"
#include "tests/common/wide.h"
#include "tests/objects/test_components.h"

namespace objects_test {

class CollectorFixture : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        Journal::Clear();
        classes_ = new ComponentClasses();
        ASSERT_TRUE(classes_->ok()) << "cannot register the test components";
        collector = module().Create<DIOrvexCollector>(CLSID_OrvexCollector, IID_DIOrvexCollector);
        ASSERT_TRUE(collector);
        init = collector.try_query<IOrvexCollectorInit>();
        ASSERT_TRUE(init);
    }
    void TearDown() override {
        init = nullptr;
        collector = nullptr;
        EXPECT_EQ(Journal::Alive(), 0) << "a component outlived its collector";
        delete classes_;
        classes_ = nullptr;
        ModuleTest::TearDown();
    }

    // Creates the components of `entries`; returns the count CreateComponents gave.
    LONG Fill(std::vector<_OBJECT_COLLECTION_DATA> entries) {
        LONG created = -1;
        EXPECT_EQ(init->CreateComponents(static_cast<INT>(entries.size()), entries.data(), &created), S_OK);
        return created;
    }

    LONG Count() {
        LONG n = -1;
        EXPECT_EQ(collector->get_Count(&n), S_OK);
        return n;
    }

    // Names of the components in list order, through GetIDispatchByIndex.
    std::vector<std::string> ListedNames() {
        std::vector<std::string> out;
        const LONG n = Count();
        for (INT i = 1; i <= n; ++i) {
            kit::ComPtr<IDispatch> d;
            EXPECT_EQ(collector->GetIDispatchByIndex(i, d.put()), S_OK);
            out.push_back(NameOf(d.get()));
        }
        return out;
    }

    kit::ComPtr<IDispatch> ByName(const char* name, HRESULT expected = S_OK) {
        kit::ComPtr<IDispatch> d;
        auto b = testing_support::MakeBstr(name);
        EXPECT_EQ(collector->GetIDispatchByName(b.get(), d.put()), expected) << name;
        return d;
    }

    kit::ComPtr<DIOrvexCollector> collector;
    kit::ComPtr<IOrvexCollectorInit> init;

private:
    ComponentClasses* classes_ = nullptr;
};

// Identity of a COM object: its IUnknown.
inline IUnknown* Identity(IUnknown* p) {
    if (!p) return nullptr;
    IUnknown* unk = nullptr;
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)))) return nullptr;
    unk->Release();
    return unk;
}

// Publishes a marker error object; ErrorInfoIs checks that it is still the
// thread's error object.
class ErrorInfoMarker {
public:
    ErrorInfoMarker() {
        kit::ComPtr<ICreateErrorInfo> create;
        EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
        auto text = testing_support::MakeBstr("earlier");
        create->SetDescription(text.get());
        info_ = create.try_query<IErrorInfo>();
        EXPECT_EQ(SetErrorInfo(0, info_.get()), S_OK);
    }
    // True when the marker is still the thread's error object (taking it).
    bool StillPublished() {
        kit::ComPtr<IErrorInfo> current;
        if (GetErrorInfo(0, current.put()) != S_OK) return false;
        return current.get() == info_.get();
    }

private:
    kit::ComPtr<IErrorInfo> info_;
};

}  // namespace objects_test
