// The kit's object model in isolation: table-driven QueryInterface, the
// creators' construction rules, the module lock, and the RAII holders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

// Reports failures whatever the build type, so that the hook is tested.
#define KIT_REPORT_FAILURES 1
#include "kit/bstr.h"
#include "kit/class_factory.h"
#include "kit/com_ptr.h"
#include "kit/hresult.h"
#include "kit/variant.h"

namespace {

// Tests the kit on a small object with two interfaces, then its BSTR and pointer holders, and last
// its handling of exceptions and failed results. The object counts its constructions and
// destructions in globals and takes the result of its FinalConstruct from another. KitTest resets
// these before each test, so a test can set the result, create an object and read from the
// counters and the module's lock count what became of it. The failure tests likewise read globals
// that a hook function fills.
const IID IID_ITestA = {0x7e570001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID IID_ITestB = {0x7e570002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const CLSID CLSID_Test = {0x7e570003, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

struct ITestA : IUnknown {
    STDMETHOD(A)(LONG* out) = 0;
};
struct ITestB : IUnknown {
    STDMETHOD(B)(LONG* out) = 0;
};

}  // namespace

KIT_DECLARE_INTERFACE(ITestA, IUnknown, IID_ITestA)
KIT_DECLARE_INTERFACE(ITestB, IUnknown, IID_ITestB)

namespace {

int g_finalConstructs = 0;
int g_destroyed = 0;
HRESULT g_finalConstructResult = S_OK;

// Both interfaces derive from IUnknown, so the object holds two IUnknown subobjects at different
// addresses. The table has to settle on one of them for identity, and the tests expect that of its
// first row, ITestA.
class TestObject : public ITestA,
                   public ITestB,
                   public kit::CComObjectRootEx<kit::CComSingleThreadModel>,
                   public kit::CComCoClass<TestObject, &CLSID_Test> {
    KIT_BEGIN_INTERFACE_TABLE(TestObject)
    KIT_INTERFACE(ITestA)
    KIT_INTERFACE(ITestB)
    KIT_END_INTERFACE_TABLE()

public:
    ~TestObject() { ++g_destroyed; }
    HRESULT FinalConstruct() {
        ++g_finalConstructs;
        // A QueryInterface and Release pair during construction must not destroy the object.
        ITestB* b = nullptr;
        // If nothing held the object at this point, its count would go 0, 1, 0 and the Release
        // below would delete it in the middle of its own construction.
        GetUnknown()->QueryInterface(IID_ITestB, reinterpret_cast<void**>(&b));
        if (b) b->Release();
        return g_finalConstructResult;
    }
    STDMETHOD(A)(LONG* out) override {
        *out = 1;
        return S_OK;
    }
    STDMETHOD(B)(LONG* out) override {
        *out = 2;
        return S_OK;
    }
};

// The lock count must be zero on both sides of each test. Locals of the test body are destroyed
// before TearDown runs, so a count left over there means a leaked reference, reported in the test
// that leaked it.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_finalConstructs = g_destroyed = 0;
        g_finalConstructResult = S_OK;
        ASSERT_EQ(kit::Module().GetLockCount(), 0);
    }
    void TearDown() override { EXPECT_EQ(kit::Module().GetLockCount(), 0); }
};

TEST_F(KitTest, QueryInterfaceFollowsTheTableAndKeepsIdentity) {
    kit::ComPtr<ITestA> a;
    ASSERT_EQ(TestObject::CreatorClass::CreateInstance(nullptr, IID_ITestA, a.put_void()), S_OK);
    EXPECT_EQ(kit::Module().GetLockCount(), 1);
    EXPECT_EQ(g_finalConstructs, 1);
    auto b = a.try_query<ITestB>();
    ASSERT_TRUE(b);
    auto u1 = a.try_query<IUnknown>();
    auto u2 = b.try_query<IUnknown>();
    EXPECT_EQ(u1.get(), u2.get());
    EXPECT_EQ(u1.get(), static_cast<IUnknown*>(a.get())) << "IUnknown is the first row's pointer";
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(a->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(a->QueryInterface(IID_ITestA, nullptr), E_POINTER);
    a = nullptr;
    b = nullptr;
    u1 = nullptr;
    EXPECT_EQ(g_destroyed, 0);
    u2 = nullptr;
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(KitTest, FailedConstructionOrQueryDestroysTheObject) {
    g_finalConstructResult = E_OUTOFMEMORY;
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(TestObject::CreatorClass::CreateInstance(nullptr, IID_ITestA, &p), E_OUTOFMEMORY);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_destroyed, 1);
    g_finalConstructResult = S_OK;
    EXPECT_EQ(TestObject::CreatorClass::CreateInstance(nullptr, IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(KitTest, CachedFactoryLocksTheModuleOnlyForClientReferences) {
    IUnknown* cf = nullptr;
    ASSERT_EQ(TestObject::ClassFactoryCreatorClass::CreateInstance(
                  reinterpret_cast<void*>(&TestObject::CreatorClass::CreateInstance), IID_IUnknown,
                  reinterpret_cast<void**>(&cf)),
              S_OK);
    EXPECT_EQ(kit::Module().GetLockCount(), 0) << "the cache's own reference";
    cf->AddRef();
    EXPECT_EQ(kit::Module().GetLockCount(), 1);
    cf->AddRef();
    EXPECT_EQ(kit::Module().GetLockCount(), 1);
    cf->Release();
    cf->Release();
    EXPECT_EQ(kit::Module().GetLockCount(), 0);
    kit::ComPtr<IClassFactory> factory;
    ASSERT_EQ(cf->QueryInterface(IID_IClassFactory, factory.put_void()), S_OK);
    kit::ComPtr<ITestA> a;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestA, a.put_void()), S_OK);
    EXPECT_EQ(kit::Module().GetLockCount(), 2);
    a = nullptr;
    factory = nullptr;
    EXPECT_EQ(cf->Release(), 0u);
}

// The source holds three characters with a NUL in the middle. An exact copy keeps all 6 bytes,
// while the other copy stops at the NUL and has length 1.
TEST(KitHoldersTest, BstrCopiesKeepBytesOrCutAtNul) {
    const OLECHAR text[] = {'a', 0, 'b'};
    kit::UniqueBstr src = kit::UniqueBstr::attach(SysAllocStringLen(text, 3));
    bool ok = false;
    kit::UniqueBstr exact = kit::UniqueBstr::attach(kit::CopyBstrExact(src.get(), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(exact.byte_length(), 6u);
    EXPECT_EQ(exact.get()[2], 'b');
    kit::UniqueBstr cut = kit::UniqueBstr::attach(kit::CopyBstrToNul(src.get(), &ok));
    EXPECT_EQ(cut.length(), 1u);
    // A null source is copied as null with the flag set, so a caller must look at the flag, not at
    // the pointer, to detect a failed copy.
    EXPECT_EQ(kit::CopyBstrExact(nullptr, &ok), nullptr);
    EXPECT_TRUE(ok);
    // An odd byte length survives an exact copy.
    kit::UniqueBstr odd = kit::UniqueBstr::attach(SysAllocStringByteLen("abc", 3));
    // Copying by character count would lose data here: 3 bytes make one whole character, which is
    // 2 bytes.
    kit::UniqueBstr oddCopy = kit::UniqueBstr::attach(kit::CopyBstrExact(odd.get(), &ok));
    EXPECT_EQ(oddCopy.byte_length(), 3u);
}

TEST(KitHoldersTest, ComPtrPutReleasesBeforeHandingOut) {
    // Lives on the stack, so Release only counts down and never deletes. The initial reference
    // stands for the variable itself.
    struct Counted : IUnknown {
        STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
        STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
        STDMETHOD_(ULONG, Release)() override { return --refs; }
        ULONG refs = 1;
    } obj;
    {
        kit::ComPtr<IUnknown> p(&obj);
        EXPECT_EQ(obj.refs, 2u);
        kit::ComPtr<IUnknown> q = p;
        EXPECT_EQ(obj.refs, 3u);
        // Gives up the reference that q holds, 3 to 2, before exposing the slot. A callee that
        // writes a new pointer there would otherwise leak the old one.
        IUnknown** slot = q.put();
        EXPECT_EQ(obj.refs, 2u);
        EXPECT_EQ(*slot, nullptr);
        // A move hands the reference over without touching the count, so p and q are both empty
        // now and the end of the block releases once.
        kit::ComPtr<IUnknown> moved = std::move(p);
        EXPECT_EQ(obj.refs, 2u);
    }
    EXPECT_EQ(obj.refs, 1u);
}

}  // namespace

// The one exception edge and the failure hook.
namespace {

kit::FailureInfo g_lastFailure{};
int g_failures = 0;
void RecordFailure(const kit::FailureInfo& failure) noexcept {
    g_lastFailure = failure;
    ++g_failures;
}

// The parameter's name is part of the test: the macro reports the text of its argument, and the
// expected expression is "inner".
HRESULT FailsThrough(HRESULT inner) {
    RETURN_IF_FAILED(inner);
    return S_OK;
}

// length_error does not derive from bad_alloc yet must give the same code, and the thrown int
// shows that types outside std::exception are caught too.
TEST(ErrorIdiomTest, GuardTurnsEveryExceptionIntoAnHresult) {
    struct Case {
        const char* what;
        std::function<HRESULT()> body;
        HRESULT expected;
    };
    const Case cases[] = {
        {"result passes", [] { return S_FALSE; }, S_FALSE},
        {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {"length_error", []() -> HRESULT { throw std::length_error("too long"); }, E_OUTOFMEMORY},
        {"runtime_error", []() -> HRESULT { throw std::runtime_error("other"); }, E_UNEXPECTED},
        {"not an exception class", []() -> HRESULT { throw 7; }, E_UNEXPECTED},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::Guard(c.body), c.expected) << c.what;
}

TEST(ErrorIdiomTest, ReturnIfFailedReportsWhereAFailureCameFrom) {
    const kit::FailureHook previous = kit::SetFailureHook(&RecordFailure);
    g_failures = 0;
    EXPECT_EQ(FailsThrough(S_OK), S_OK);
    EXPECT_EQ(g_failures, 0) << "a success is not reported";
    EXPECT_EQ(FailsThrough(E_INVALIDARG), E_INVALIDARG);
    // Restored before the fatal assertion below, which would otherwise leave the test's hook
    // installed for later tests.
    kit::SetFailureHook(previous);
#if KIT_REPORT_FAILURES
    ASSERT_EQ(g_failures, 1);
    EXPECT_EQ(g_lastFailure.hr, E_INVALIDARG);
    EXPECT_STREQ(g_lastFailure.expression, "inner");
    // Searches for the name within the path, as the compiler may record the file with its
    // directories.
    EXPECT_NE(std::strstr(g_lastFailure.file, "kit_test.cpp"), nullptr);
    EXPECT_GT(g_lastFailure.line, 0);
#else
    EXPECT_EQ(g_failures, 0);
#endif
}

}  // namespace
