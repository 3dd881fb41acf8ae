// Activation through class objects registered at run time, the result codes
// of failed activations, and the text form of GUIDs.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

using platform_test::CountingFactory;
using platform_test::OleString;

// Classes that no registry holds.
const CLSID kRegisteredClass = {0x5A1C0DE1, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const CLSID kUnknownClass = {0x5A1C0DE1, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

// COM is initialised per thread, so the fixture does it on the thread that runs the test body.
// Tests about the uninitialised state have to stay outside this fixture and use a thread of their
// own.
class ComActivation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ComActivation, RegisteredClassObjectCreatesInstances) {
    // The factory lives on the stack with a count that starts at 1. Its Release does not delete at
    // zero, so the counts can still be read after the run time has let go.
    CountingFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kRegisteredClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(factory.refs, 2);  // the registration holds one

    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kRegisteredClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // The factory hands out its own member as the product, so the pointer can be compared
    // directly. This shows that activation went through this factory and not through another class
    // object.
    EXPECT_EQ(object, static_cast<IUnknown*>(&factory.product));
    EXPECT_EQ(factory.creations, 1);
    object->Release();

    IClassFactory* got = nullptr;
    ASSERT_EQ(CoGetClassObject(kRegisteredClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&got)),
              S_OK);
    // CoGetClassObject returns the registered factory itself with a reference for the caller. That
    // reference must be released here, or the count of 1 expected after the revocation would be
    // off by one.
    EXPECT_EQ(got, static_cast<IClassFactory*>(&factory));
    got->Release();

    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1);
    // Revoking used up the cookie and dropped the registration's reference. A second use of the
    // cookie is refused and leaves the factory's count alone.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    // A non-null start value makes the later null check meaningful: the failed activation must
    // clear the output pointer itself.
    object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(kRegisteredClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComActivation, UnknownClassIsNotRegistered) {
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    LPOLESTR progId = nullptr;
    EXPECT_EQ(ProgIDFromCLSID(kUnknownClass, &progId), REGDB_E_CLASSNOTREG);
    CLSID clsid;
    // The two lookups fail differently: an unknown CLSID gives REGDB_E_CLASSNOTREG, while an
    // unknown ProgID gives CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromProgID(OLESTR("Platform.NoSuchClass.1"), &clsid), CO_E_CLASSSTRING);
}

TEST_F(ComActivation, AggregationNeedsIUnknown) {
    CountingFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kRegisteredClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    platform_test::CountingUnknown outer;
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    // An outer object may ask only for IUnknown at creation, since it needs the inner object's own
    // IUnknown to control it. Asking for IDispatch is refused before anything is created, so the
    // creation count stays 0.
    EXPECT_EQ(CoCreateInstance(kRegisteredClass, &outer, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory.creations, 0);
    // The registration holds a pointer to a stack object, so it has to be revoked before the
    // factory goes out of scope.
    CoRevokeClassObject(cookie);
}

TEST(ComInitialisation, CountedPerThread) {
    // A new thread starts without COM whatever earlier tests did on the main thread, so the first
    // activation must fail with CO_E_NOTINITIALIZED.
    std::thread worker([] {
        IUnknown* object = nullptr;
        EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        // The first two calls succeed and are counted, the second with S_FALSE. This one fails
        // because the thread is already in a single-threaded apartment, and a failed call is not
        // counted; hence two calls to CoUninitialize, not three.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize();
    });
    worker.join();
}

TEST(GuidText, UpperCaseWithBraces) {
    OLECHAR text[39];
    // The text has 32 digits, 4 dashes and 2 braces, 38 characters in all. The size and the result
    // both include the terminator, so 39 is the smallest buffer that works and 38 gives 0.
    ASSERT_EQ(StringFromGUID2(IID_IErrorInfo, text, 39), 39);
    EXPECT_EQ(OleString(text), OleString(OLESTR("{1CF2B120-547D-101B-8E65-08002B2BD119}")));
    EXPECT_EQ(StringFromGUID2(IID_IErrorInfo, text, 38), 0);
}

TEST(GuidText, ParsesEitherCase) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(OLESTR("{697f4201-0494-11d6-a2b0-0060b0fbd872}"), &clsid), S_OK);
    const CLSID expected = {0x697F4201, 0x0494, 0x11D6, {0xA2, 0xB0, 0x00, 0x60, 0xB0, 0xFB, 0xD8, 0x72}};
    EXPECT_TRUE(IsEqualGUID(clsid, expected));
    OLECHAR text[39];
    StringFromGUID2(expected, text, 39);
    EXPECT_EQ(OleString(text), OleString(OLESTR("{697F4201-0494-11D6-A2B0-0060B0FBD872}")));
}

TEST(GuidText, RefusesMalformedText) {
    // The entries break different rules: the length, a separator, the closing brace and the digit
    // set. The parser has to check the whole text, not just read the digits it can find.
    const OLECHAR* bad[] = {
        OLESTR("{697F4201-0494-11D6-A2B0-0060B0FBD87}"),   // one digit short
        OLESTR("{697F4201-0494-11D6-A2B0-0060B0FBD8721}"), // one digit long
        OLESTR("{697F4201+0494-11D6-A2B0-0060B0FBD872}"),
        OLESTR("{697F4201-0494-11D6-A2B0-0060B0FBD872"),
        OLESTR("{G97F4201-0494-11D6-A2B0-0060B0FBD872}"),
    };
    for (const OLECHAR* text : bad) {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING) << (&text - bad);
    }
}

TEST(Interlocked, CountsExactlyAcrossThreads) {
    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Two increments and one decrement add 1 per pass, so four threads with 100000 passes
            // give 400000. A single lost update would change the total.
            for (int k = 0; k < 100000; ++k) {
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 400000);
    // Both functions return the new value, not the one before the change. Reference counting
    // depends on this to see the count reach zero.
    EXPECT_EQ(InterlockedDecrement(&counter), 399999);
    EXPECT_EQ(InterlockedIncrement(&counter), 400000);
}

}  // namespace
