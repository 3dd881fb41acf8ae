// DllRegisterServer and DllUnregisterServer write and remove exactly the
// registry data of each class.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/loaded_module.h"
#include "tests/common/wide.h"

namespace {

using testing_support::Ascii;
using testing_support::ModuleTest;
using testing_support::W;
using testing_support::WString;

// One row per class that the tests expect in the registry. The id behind clsid is used to ask the
// module for the class object, while clsidText is the spelling used in key paths and compared with
// stored values, so both must name the same class. Served() hands the rows to the tests, which
// build paths from progId and clsidText and read them back with KeyExists, Value and Subkeys.
struct ExpectedClass {
    const CLSID* clsid;
    const char* progId;
    const char* description;
    const char* clsidText;
    bool programmable;
};

// Stored values are compared with clsidText character by character, so mixed case such as 11d6 or
// 4f8f has to match what registration writes; as part of a key path the same text would work in
// either case.
const ExpectedClass kExpected[] = {
    {&CLSID_OrvexCollector, "Orvex.Collector", "OrvexCollector Class", "{697F4201-0494-11d6-A2B0-0060B0FBD872}", false},
    {&CLSID_OrvexComObjInit, "Orvex.ComObjInit", "OrvexComObjInit Class", "{697F4202-0494-11d6-A2B0-0060B0FBD872}",
     true},
    {&CLSID_BraktRunString, "Brakt.RunString", "BraktRunString Class", "{B97E9079-53EB-4895-9441-8DD4181772B9}", true},
    {&CLSID_BraktRunStrings, "Brakt.RunStrings", "BraktRunStrings Class", "{A577C78B-2724-4C2B-BDE3-EBF239F06B84}",
     true},
    {&CLSID_BraktRunStringCOB, "Brakt.RunStringCOB", "BraktRunStringCOB Class",
     "{D35E4537-3D54-4731-876A-7BEC087B73FA}", true},
    {&CLSID_BraktRunStringsCOB, "Brakt.RunStringsCOB", "BraktRunStringsCOB Class",
     "{6C464B87-4DD9-4f8f-8CF1-C04D610494C5}", true},
};

// Opens the key and closes it at once, so false means that it could not be opened for reading,
// whatever the reason.
bool KeyExists(HKEY root, const WString& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The string value `name` (nullptr: default) of root\path, or "<missing>".
std::string Value(HKEY root, const WString& path, const char* name = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    // wname has to outlive the query, because only a pointer to its characters is passed. Without
    // a name the pointer stays null, which asks for the key's default value.
    WString wname = name ? W(name) : WString();
    std::vector<BYTE> data(4096);
    // Goes in as the capacity in bytes and comes back as the number of bytes stored. A value
    // larger than 4096 bytes fails the query and reads as "<missing>".
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LONG err = RegQueryValueExW(key, name ? reinterpret_cast<LPCWSTR>(wname.c_str()) : nullptr, nullptr, &type,
                                data.data(), &size);
    // Closed before the results are looked at, so the returns below leave no handle open.
    RegCloseKey(key);
    if (err != ERROR_SUCCESS) return "<missing>";
    // A separate text keeps a value of another type, such as REG_EXPAND_SZ, from passing for a
    // string or for an absent value.
    if (type != REG_SZ) return "<not a string>";
    // The size counts the terminating NUL if the writer stored one. "abc" with its NUL takes 8
    // bytes, so 4 characters are copied and the loop strips the last.
    WString text(reinterpret_cast<const OLECHAR*>(data.data()), size / sizeof(OLECHAR));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return Ascii(text);
}

// Names of the direct subkeys in enumeration order, which is not specified, so callers sort before
// comparing. A key that cannot be opened gives an empty list, just like one without subkeys.
std::vector<std::string> Subkeys(HKEY root, const WString& path) {
    std::vector<std::string> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    // There is no count to loop to: the index rises until the call fails, which it does once the
    // index is past the last subkey.
    for (DWORD i = 0;; ++i) {
        OLECHAR name[256];
        // Reset on each pass, because the call replaces it with the length of the name found,
        // without the NUL. Otherwise "ProgID" would leave 6 as the capacity for the next name. 256
        // has room for the longest key name, 255 characters, and its NUL.
        DWORD len = 256;
        if (RegEnumKeyExW(key, i, reinterpret_cast<LPWSTR>(name), &len, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        out.push_back(Ascii(WString(name, len)));
    }
    RegCloseKey(key);
    return out;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, and plain char may be signed.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// The tests share registry state that outlives a single test. A run that gets through to its end
// therefore leaves the module registered under HKEY_CLASSES_ROOT for the next one.
class RegistrationTest : public ModuleTest {
protected:
    // Every class of the module; each must be served.
    std::vector<const ExpectedClass*> Served() {
        std::vector<const ExpectedClass*> out;
        for (const ExpectedClass& c : kExpected) {
            kit::ComPtr<IClassFactory> cf;
            // A class object that cannot be had is reported here without ending the loop, and its
            // row is still returned, so the registry checks cover it too. The pointers stay valid
            // because kExpected is static.
            EXPECT_EQ(module().getClassObject(*c.clsid, IID_IClassFactory, cf.put_void()), S_OK) << c.progId;
            out.push_back(&c);
        }
        return out;
    }
};

// HKEY_CLASSES_ROOT merges the machine's and the user's classes, so a per-user registration left
// behind would show up in these checks as well.
TEST_F(RegistrationTest, RegisterWritesEachClassesKeysAndUnregisterRemovesThem) {
    ASSERT_TRUE(module().registerServer && module().unregisterServer);
    const auto served = Served();
    ASSERT_FALSE(served.empty());
    ASSERT_EQ(module().registerServer(), S_OK);

    for (const ExpectedClass* c : served) {
        SCOPED_TRACE(c->progId);
        const WString p = W(c->progId);
        // The versioned name. Brakt.RunString gets the keys Brakt.RunString.1 and Brakt.RunString,
        // and CurVer under the plain one leads to the versioned one.
        const WString p1 = p + W(".1");
        const WString g = W(c->clsidText);
        const WString key = W("CLSID\\") + g;
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, p1), c->description);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, p1 + W("\\CLSID")), c->clsidText);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, p), c->description);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, p + W("\\CLSID")), c->clsidText);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, p + W("\\CurVer")), std::string(c->progId) + ".1");
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key), c->description);
        // The class key names both forms: ProgID holds the versioned one, VersionIndependentProgID
        // the plain one.
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key + W("\\ProgID")), std::string(c->progId) + ".1");
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key + W("\\VersionIndependentProgID")), c->progId);
        // Comparing with the flag checks both directions: the key must exist for a true row and be
        // absent for a false one.
        EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, key + W("\\Programmable")), c->programmable);
        // Lowered on both sides, since Windows paths ignore case and the two spellings may differ.
        EXPECT_EQ(Lower(Value(HKEY_CLASSES_ROOT, key + W("\\InprocServer32"))), Lower(module().path()));
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key + W("\\InprocServer32"), "ThreadingModel"), "Apartment");
        // An exact comparison with 11d6 in lower case. The TypeLib key checked after the loop is a
        // path, where 11D6 finds the same key.
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key + W("\\TypeLib")), "{697F4101-0494-11d6-A2B0-0060B0FBD872}");

        // The value checks above would not notice an extra subkey, so the whole set is compared:
        // five names for a programmable class, four otherwise.
        std::vector<std::string> expectedSubkeys = {"InprocServer32", "ProgID", "TypeLib", "VersionIndependentProgID"};
        if (c->programmable) expectedSubkeys.push_back("Programmable");
        auto actual = Subkeys(HKEY_CLASSES_ROOT, key);
        // Neither case nor enumeration order matters here. Lowering comes before sorting, because
        // sorting mixed case could put equal sets in different orders.
        for (auto& s : actual) s = Lower(s);
        for (auto& s : expectedSubkeys) s = Lower(s);
        std::sort(actual.begin(), actual.end());
        std::sort(expectedSubkeys.begin(), expectedSubkeys.end());
        EXPECT_EQ(actual, expectedSubkeys);
    }
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0")));

    ASSERT_EQ(module().unregisterServer(), S_OK);
    for (const ExpectedClass* c : served) {
        SCOPED_TRACE(c->progId);
        // Looking for the parent is enough, as a subkey cannot exist without it.
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, W(c->progId)));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, W(c->progId) + W(".1")));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, W("CLSID\\") + W(c->clsidText)));
    }
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, W("CLSID"))) << "CLSID itself is never removed";
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0")));

    // Other tests of this prefix rely on the module being registered.
    EXPECT_EQ(module().registerServer(), S_OK);
}

// The library's key of this module's width, and of the other width. The
// stand-in registers as the 32-bit module does.
#ifdef _WIN64
const char kOwnPlatform[] = "win64";
// Names a subkey that the test below writes by hand; no module of that width is loaded for it.
const char kOtherPlatform[] = "win32";
#else
const char kOwnPlatform[] = "win32";
const char kOtherPlatform[] = "win64";
#endif

// Both widths' modules register one library under the same TypeLib key
// (HKEY_CLASSES_ROOT\TypeLib is shared by the two registry views):
// unregistering one leaves the other's path and the keys they share.
TEST_F(RegistrationTest, UnregisteringLeavesTheOtherWidthsTypeLibrary) {
    const WString version = W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0");
    const WString otherPath = version + W("\\409\\") + W(kOtherPlatform);
    const WString iface = W("Interface\\{A12AA043-C80D-451E-ACE3-A0DDA542B2DB}");  // DIBraktRunString
    struct Scope {
        const char* label;
        HKEY root;
        const char* prefix;
        bool perUser;
    };
    for (const Scope& scope : {Scope{"machine", HKEY_CLASSES_ROOT, "", false},
                               Scope{"user", HKEY_CURRENT_USER, "Software\\Classes\\", true}}) {
        SCOPED_TRACE(scope.label);
        const WString prefix = W(scope.prefix);
        const WString user = W("user");
        auto doRegister = [&](bool on) {
            if (scope.perUser) return module().install(on, reinterpret_cast<LPCWSTR>(user.c_str()));
            return on ? module().registerServer() : module().unregisterServer();
        };
        ASSERT_EQ(doRegister(true), S_OK);
        EXPECT_EQ(Lower(Value(scope.root, prefix + version + W("\\409\\") + W(kOwnPlatform))),
                  Lower(module().path()));
        const bool interfaceKey = KeyExists(scope.root, prefix + iface);
        const bool proxyStubClass =
            KeyExists(scope.root, prefix + W("CLSID\\{D8E573BC-E5D6-4FAF-B2DE-F3E7DF557C3B}\\InprocServer32"));

        // What the other width's registration leaves in the shared key.
        HKEY key = nullptr;
        const WString other = prefix + otherPath;
        ASSERT_EQ(RegCreateKeyExW(scope.root, reinterpret_cast<LPCWSTR>(other.c_str()), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const WString otherModule = W("C:\\other\\comobjs.dll");
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(otherModule.c_str()),
                       static_cast<DWORD>((otherModule.size() + 1) * sizeof(OLECHAR)));
        RegCloseKey(key);

        ASSERT_EQ(doRegister(false), S_OK);
        EXPECT_FALSE(KeyExists(scope.root, prefix + version + W("\\409\\") + W(kOwnPlatform)));
        EXPECT_EQ(Value(scope.root, other), "C:\\other\\comobjs.dll");
        EXPECT_TRUE(KeyExists(scope.root, prefix + version + W("\\FLAGS")));
        EXPECT_TRUE(KeyExists(scope.root, prefix + version + W("\\HELPDIR")));
        // Interface keys come with the proxy/stub class (none where the
        // build marshals nothing) and are kept per registry view: this
        // width's go with it.
        EXPECT_EQ(interfaceKey, proxyStubClass);
        EXPECT_FALSE(KeyExists(scope.root, prefix + iface));

        // Once the other width is gone as well, so is the library's key.
        const WString lib = prefix + W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}");
        RegDeleteKeyW(scope.root, reinterpret_cast<LPCWSTR>(other.c_str()));
        ASSERT_EQ(doRegister(true), S_OK);
        ASSERT_EQ(doRegister(false), S_OK);
        EXPECT_FALSE(KeyExists(scope.root, lib));
    }
    // Other tests of this prefix rely on the module being registered.
    EXPECT_EQ(module().registerServer(), S_OK);
}

TEST_F(RegistrationTest, RegisteringTwiceReplacesTheClassKey) {
    ASSERT_EQ(module().registerServer(), S_OK);
    // A subkey that registration does not write. It can vanish only if the second registration
    // deletes the class key before writing it; setting the values in place would leave it there.
    const WString stray = W("CLSID\\{697F4202-0494-11d6-A2B0-0060B0FBD872}\\Stray");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(stray.c_str()), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(module().registerServer(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, stray)) << "the class key is ForceRemove";
}

}  // namespace

namespace {

// regsvr32 /n /i:user: the same keys under HKEY_CURRENT_USER\Software\Classes,
// none under HKEY_CLASSES_ROOT; /u /n /i:user removes them again.
TEST_F(RegistrationTest, PerUserInstallWritesUnderCurrentUserClasses) {
    ASSERT_TRUE(module().install);
    const auto served = Served();
    // Clears the machine-wide keys first, or those of an earlier registration would fail the
    // HKEY_LOCAL_MACHINE check below.
    ASSERT_EQ(module().unregisterServer(), S_OK);
    const WString user = W("Software\\Classes\\");
    // The temporary string lives until the whole expression has ended, so the pointer is valid
    // throughout the call.
    ASSERT_EQ(module().install(TRUE, reinterpret_cast<LPCWSTR>(W("user").c_str())), S_OK);
    for (const ExpectedClass* c : served) {
        SCOPED_TRACE(c->progId);
        const WString key = user + W("CLSID\\") + W(c->clsidText);
        EXPECT_EQ(Value(HKEY_CURRENT_USER, key), c->description);
        EXPECT_EQ(Value(HKEY_CURRENT_USER, key + W("\\InprocServer32"), "ThreadingModel"), "Apartment");
        EXPECT_EQ(Value(HKEY_CURRENT_USER, user + W(c->progId) + W("\\CurVer")), std::string(c->progId) + ".1");
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, key + W("\\Programmable")), c->programmable);
        // Asks the machine's classes directly, because HKEY_CLASSES_ROOT also shows the user's and
        // would have the key either way.
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, W("Software\\Classes\\CLSID\\") + W(c->clsidText)));
    }
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, user + W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0")));

    // "USER" here and "user" above: the case of the argument must not matter.
    ASSERT_EQ(module().install(FALSE, reinterpret_cast<LPCWSTR>(W("USER").c_str())), S_OK);
    for (const ExpectedClass* c : served) {
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + W("CLSID\\") + W(c->clsidText)));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + W(c->progId)));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, user + W("TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0")));

    // Another word or a null argument is refused with E_INVALIDARG.
    EXPECT_EQ(module().install(TRUE, reinterpret_cast<LPCWSTR>(W("machine").c_str())), E_INVALIDARG);
    EXPECT_EQ(module().install(TRUE, nullptr), E_INVALIDARG);
    EXPECT_EQ(module().registerServer(), S_OK);
}

}  // namespace
