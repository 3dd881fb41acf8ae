// Activation of an in-process server named by the registry file: the module
// is loaded once, asked for its class object, and unloaded only when its
// DllCanUnloadNow agrees.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"
#include "tests/platform/registry_scratch.h"
#include "tests/platform/test_server.h"

namespace {

using platform_test::IServerObject;
using platform_test::kServerClass;
using platform_test::kServerClassText;
using platform_test::kServerProgId;

// RTLD_NOLOAD finds the module only if it is already loaded, so asking does not load it. A
// successful dlopen still adds a reference, which dlclose gives back; kept, it would hold the
// module in memory and spoil the later unload checks.
bool ServerLoaded() {
    void* probe = dlopen(PLATFORM_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (probe) dlclose(probe);
    return probe != nullptr;
}

// Sets the default value of a key below HKEY_CLASSES_ROOT, creating the key if needed and
// overwriting an earlier value. The byte count includes the terminator. A failed ASSERT_EQ ends
// only this helper, not the test.
void WriteDefault(const std::u16string& path, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Widens each byte to the unit of the same value, which is right for ASCII paths; UTF-8 sequences
// are not decoded. The cast to unsigned char matters where char is signed: byte 0xE9 would
// otherwise become 0xFFE9.
std::u16string Ansi(const char* narrow) {
    std::u16string wide;
    for (; *narrow; ++narrow) wide.push_back(char16_t(static_cast<unsigned char>(*narrow)));
    return wide;
}

// Adds a working registration of the test server to the scratch registry, and after each test
// requires that the module can be unloaded. A test must therefore release its objects and
// factories before it ends.
class ServerActivation : public platform_test::RegistryScratch {
protected:
    void SetUp() override {
        // Must come first: it points the registry at the scratch file, and the writes below would
        // otherwise land in the registry the run was given.
        RegistryScratch::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        std::u16string clsidKey = std::u16string(u"CLSID\\") + kServerClassText;
        WriteDefault(clsidKey + u"\\InprocServer32", Ansi(PLATFORM_TEST_SERVER));
        // The two directions are stored apart: this entry answers ProgIDFromCLSID, the next one
        // CLSIDFromProgID.
        WriteDefault(clsidKey + u"\\ProgID", kServerProgId);
        WriteDefault(std::u16string(kServerProgId) + u"\\CLSID", kServerClassText);
    }
    void TearDown() override {
        // The unloading is asked for and checked while COM is still initialised, so the result
        // belongs to this call and not to CoUninitialize. The scratch registry goes last.
        CoFreeUnusedLibraries();
        EXPECT_FALSE(ServerLoaded());
        CoUninitialize();
        RegistryScratch::TearDown();
    }
};

TEST_F(ServerActivation, CreatesThroughTheRegisteredModule) {
    // Writing the registration must not load anything by itself; otherwise the check after the
    // creation would prove nothing.
    ASSERT_FALSE(ServerLoaded());
    IServerObject* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kServerClass, nullptr, CLSCTX_INPROC_SERVER, platform_test::kServerObjectIid,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Magic(), platform_test::kServerMagic);
    EXPECT_TRUE(ServerLoaded());

    // A live object keeps the module.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    // Gives up the only reference, after which the module may agree to go.
    object->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

TEST_F(ServerActivation, AHeldClassObjectKeepsTheModule) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(kServerClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // Only the class object is held at this point; no instance exists yet that could keep the
    // module.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    object->Release();
    // After this the module has nothing left to serve, and TearDown checks that it is really
    // unloaded.
    factory->Release();
}

TEST_F(ServerActivation, ClassTheModuleDoesNotServe) {
    // Must be the same GUID as the text in the key below; the eight single bytes are its last two
    // groups, 9A11 and 5E4E7E400009.
    const CLSID other = {0x5A1C0DE1, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x5E, 0x4E, 0x7E, 0x40, 0x00, 0x09}};
    WriteDefault(u"CLSID\\{5A1C0DE1-7E57-4C0B-9A11-5E4E7E400009}\\InprocServer32", Ansi(PLATFORM_TEST_SERVER));
    IUnknown* object = nullptr;
    // The registry does name a module for this class, so the lookup succeeds and the refusal is
    // the module's own. It must reach the caller as it is, not as REGDB_E_CLASSNOTREG.
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ServerActivation, AggregationIsRefusedBeforeLoading) {
    platform_test::CountingUnknown outer;
    IUnknown* object = nullptr;
    // With an outer object only IID_IUnknown may be asked for. Asking for IID_IDispatch is wrong
    // whatever the server supports, so the call can fail without loading the module.
    EXPECT_EQ(CoCreateInstance(kServerClass, &outer, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(ServerLoaded());
}

TEST_F(ServerActivation, BrokenRegistrations) {
    struct Case {
        const char* module;
        HRESULT expected;
    } cases[] = {
        {"/nonexistent/libserver.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {COMPLAT_LIBRARY, CO_E_ERRORINDLL},  // a module without DllGetClassObject
    };
    std::u16string key = std::u16string(u"CLSID\\") + kServerClassText + u"\\InprocServer32";
    for (const Case& c : cases) {
        // Overwrites the path that SetUp registered, so each case starts from its own module.
        WriteDefault(key, Ansi(c.module));
        IUnknown* object = nullptr;
        EXPECT_EQ(CoCreateInstance(kServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  c.expected)
            << c.module;
        EXPECT_EQ(object, nullptr);
    }
    // Only the module's key goes; the class key and its ProgID stay. A class without a module path
    // must count as not registered.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ServerActivation, ProgIdsBothWays) {
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kServerClass, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), kServerProgId);
    CoTaskMemFree(progId);
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(kServerProgId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, kServerClass));
    // Reset so that the second lookup cannot pass on the result of the first.
    clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromString(kServerProgId, &clsid), S_OK);  // a ProgID is accepted as a class string
    EXPECT_TRUE(IsEqualGUID(clsid, kServerClass));
}

TEST_F(ServerActivation, RunTimeRegistrationComesFirst) {
    // Lives on the stack, so AddRef and Release return fixed numbers and never delete it.
    // QueryInterface can hand out the pointer without counting for the same reason.
    struct Factory : IClassFactory {
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            *ppv = (riid == IID_IUnknown || riid == IID_IClassFactory) ? this : nullptr;
            return *ppv ? S_OK : E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override {
            *ppv = nullptr;
            ++calls;
            return E_NOTIMPL;
        }
        STDMETHODIMP LockServer(BOOL) override { return S_OK; }
        int calls = 0;
    } factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kServerClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    IUnknown* object = nullptr;
    // E_NOTIMPL is what the local factory returns, so it shows which of the two registrations was
    // used. The class is also in the registry file, yet the module must stay unloaded.
    EXPECT_EQ(CoCreateInstance(kServerClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              E_NOTIMPL);
    EXPECT_EQ(factory.calls, 1);
    EXPECT_FALSE(ServerLoaded());
    // Must happen before factory leaves scope, or the registration would point at a dead object.
    CoRevokeClassObject(cookie);
}

}  // namespace
