// Module-level behaviour through the exports, as a host sees it.
#include <gtest/gtest.h>

#include "tests/common/loaded_module.h"

namespace {

using testing_support::ModuleTest;

// An outer object for aggregation: counts its references and answers
// nothing itself beyond IUnknown.
class FakeOuter : public IUnknown {
public:
    // Answers IUnknown with itself, so the outer object supplies the identity, and passes other
    // requests to the inner object once one is set. This forwarding makes the inner interfaces
    // reachable from the outer object.
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        if (inner) return inner->QueryInterface(iid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Never deletes, because the tests keep this object on the stack. The initial count of 1
    // stands for that variable.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    ULONG refs = 1;
    // A plain pointer without a reference of its own. The test that sets it also releases the
    // inner object.
    IUnknown* inner = nullptr;
};

const CLSID* const kAllClasses[] = {&CLSID_OrvexCollector,   &CLSID_OrvexComObjInit,    &CLSID_BraktRunStrings,
                                     &CLSID_BraktRunString,    &CLSID_BraktRunStringsCOB, &CLSID_BraktRunStringCOB};

TEST_F(ModuleTest, CanUnloadFollowsLiveObjectsFactoriesAndLocks) {
    EXPECT_EQ(module().canUnloadNow(), S_OK);
    {
        // The block ends the object's life before the next check, which must find the module free
        // again.
        auto obj = module().Create<DIOrvexComObjInit>(CLSID_OrvexComObjInit, IID_DIOrvexComObjInit);
        ASSERT_TRUE(obj);
        EXPECT_EQ(module().canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(module().canUnloadNow(), S_OK);

    // A factory held by a client keeps the module, whatever its reference count.
    auto cf = module().Factory(CLSID_OrvexComObjInit);
    ASSERT_TRUE(cf);
    EXPECT_EQ(module().canUnloadNow(), S_FALSE);
    kit::ComPtr<IClassFactory> second = cf;
    EXPECT_EQ(module().canUnloadNow(), S_FALSE);
    second = nullptr;
    EXPECT_EQ(module().canUnloadNow(), S_FALSE);
    // The lock is taken before the last client reference goes, so from here on the lock count
    // alone holds the module.
    EXPECT_EQ(cf->LockServer(TRUE), S_OK);
    cf = nullptr;
    EXPECT_EQ(module().canUnloadNow(), S_FALSE) << "LockServer(TRUE) holds the module";
    // The lock belongs to the module and not to one factory pointer, so it can be undone through a
    // newly fetched one. That temporary reference ends with the statement, before the final check.
    module().Factory(CLSID_OrvexComObjInit)->LockServer(FALSE);
    EXPECT_EQ(module().canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, ClassFactoryIsCachedPerClass) {
    for (const CLSID* clsid : kAllClasses) {
        auto a = module().Factory(*clsid);
        auto b = module().Factory(*clsid);
        ASSERT_TRUE(a);
        // Both pointers are still held, so equal addresses mean one shared factory and not memory
        // that was freed and reused.
        EXPECT_EQ(a.get(), b.get());
        kit::ComPtr<IUnknown> unknown;
        EXPECT_EQ(module().getClassObject(*clsid, IID_IUnknown, unknown.put_void()), S_OK);
        EXPECT_TRUE(unknown);
    }
}

TEST_F(ModuleTest, GetClassObjectErrors) {
    static const CLSID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The non-null start value, set again before the next failing call, shows that each failure
    // writes null to the out pointer.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(module().getClassObject(unknownClass, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(module().getClassObject(CLSID_OrvexComObjInit, IID_IClassFactory, nullptr), E_POINTER);
    p = reinterpret_cast<void*>(0x1);
    // The class is known this time. What fails is the query on its factory, which has no
    // IDispatch.
    EXPECT_EQ(module().getClassObject(CLSID_OrvexComObjInit, IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ModuleTest, CreateInstanceRules) {
    auto cf = module().Factory(CLSID_OrvexComObjInit);
    ASSERT_TRUE(cf);
    EXPECT_EQ(cf->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);

    FakeOuter outer;
    void* p = reinterpret_cast<void*>(0x1);
    // An outer object may ask only for IUnknown at creation, because it needs the inner object's
    // own unknown to control its lifetime.
    EXPECT_EQ(cf->CreateInstance(&outer, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);

    p = reinterpret_cast<void*>(0x1);
    // The creation itself is valid, but the object does not offer this interface, so no object may
    // be left behind.
    EXPECT_EQ(cf->CreateInstance(nullptr, IID_IOrvexNamedObject, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(module().canUnloadNow(), S_FALSE);  // the factory is still held
}

TEST_F(ModuleTest, AggregatedObjectDelegatesToItsOuter) {
    auto cf = module().Factory(CLSID_OrvexComObjInit);
    ASSERT_TRUE(cf);
    FakeOuter outer;
    IUnknown* inner = nullptr;
    // Returns the inner object's own unknown, whose reference count is separate from that of the
    // outer object.
    ASSERT_EQ(cf->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    outer.inner = inner;
    EXPECT_EQ(outer.refs, 1u) << "the inner unknown must not count on the outer";

    DIOrvexComObjInit* itf = nullptr;
    // Asked through the inner unknown, yet the reference is counted on the outer object, which
    // goes from 1 to 2.
    ASSERT_EQ(inner->QueryInterface(IID_DIOrvexComObjInit, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "references on the contained interfaces go to the outer object";
    // Identity is the outer object's.
    IUnknown* identity = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    // Both releases reach the outer object, whose count goes from 3 to 2 and then back to 1.
    identity->Release();
    itf->Release();
    EXPECT_EQ(outer.refs, 1u);
    // The inner object is still alive after the outer count has dropped, and only this release on
    // its own unknown ends it.
    EXPECT_EQ(inner->Release(), 0u);
    cf = nullptr;
}

TEST_F(ModuleTest, ObjectIdentityIsTheDefaultInterface) {
    auto obj = module().Create<IUnknown>(CLSID_OrvexComObjInit, IID_IUnknown);
    ASSERT_TRUE(obj);
    auto dual = obj.try_query<DIOrvexComObjInit>();
    auto disp = obj.try_query<IDispatch>();
    ASSERT_TRUE(dual);
    // The addresses are compared without another query, so the object's IUnknown must be the very
    // pointer of its dual interface.
    EXPECT_EQ(static_cast<IUnknown*>(dual.get()), obj.get());
    EXPECT_EQ(static_cast<IUnknown*>(disp.get()), obj.get());
    // The class does not tell clients through ISupportErrorInfo which of its interfaces report
    // errors.
    EXPECT_FALSE(obj.try_query<ISupportErrorInfo>());
}

}  // namespace
