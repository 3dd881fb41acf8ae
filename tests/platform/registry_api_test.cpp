// The registry functions' rules, in a scratch key of the current user's tree
// that each test removes again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

using platform_test::OleString;

// Widens one char to one unit without any code page, which is correct for ASCII text such as the
// test names used below.
OleString Ascii(const std::string& s) { return OleString(s.begin(), s.end()); }

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The key carries the test's name, so one test does not see what another has written.
        scratch_ = Ascii(std::string("Software\\ComobjsPlatformTest\\") + info->name());
        // An interrupted run may have left the key behind, and the creation below would then
        // report an existing key. The result is ignored because the key is normally absent.
        RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, scratch_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &root_, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    }
    void TearDown() override {
        // The handle is closed before the tree is removed. The delete starts at the common parent
        // so that no empty parent key remains.
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, OLESTR("Software\\ComobjsPlatformTest"));
    }

    // Creates a key below the scratch root. The caller owns the returned handle and must close it;
    // it is null if creation failed.
    HKEY Create(const OLECHAR* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root_, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    static void SetText(HKEY key, const OLECHAR* name, const OLECHAR* text) {
        // The registry counts bytes and expects the terminator to be included: "12345" is 6 units,
        // 12 bytes.
        DWORD bytes = DWORD((OleString(text).size() + 1) * sizeof(OLECHAR));
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes), ERROR_SUCCESS);
    }
    static OleString GetText(HKEY key, const OLECHAR* name, LONG* rc = nullptr) {
        // Texts of up to 255 characters and a terminator fit. A failure is passed out through rc
        // with a marker text as the result, so tests for missing values can check the code without
        // failing here.
        OLECHAR buffer[256];
        DWORD bytes = sizeof buffer, type = 0;
        LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
        if (rc) *rc = r;
        if (r != ERROR_SUCCESS) return OLESTR("<error>");
        EXPECT_EQ(type, DWORD(REG_SZ));
        // The stored size includes the terminator, which is taken off again: 12 bytes are 6 units,
        // 5 characters. This needs a value stored with its terminator, as SetText does.
        return OleString(buffer, bytes / sizeof(OLECHAR) - 1);
    }

    OleString scratch_;
    HKEY root_ = nullptr;
};

TEST_F(Registry, CreateMakesTheWholePathOnce) {
    DWORD disposition = 0;
    // Missing parents are created on the way, and the disposition describes the last key of the
    // path. The second call therefore reports an existing key, and "a\b" can be opened without
    // having been created by name.
    HKEY key = Create(OLESTR("a\\b\\c"), &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    key = Create(OLESTR("a\\b\\c"), &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root_, OLESTR("a\\b"), 0, KEY_READ, &opened), ERROR_SUCCESS);
    RegCloseKey(opened);
}

TEST_F(Registry, NamesIgnoreCase) {
    HKEY key = Create(OLESTR("MixedCase"));
    SetText(key, OLESTR("ThreadingModel"), OLESTR("Apartment"));
    RegCloseKey(key);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(root_, OLESTR("MIXEDCASE"), 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(GetText(opened, OLESTR("threadingmodel")), OleString(OLESTR("Apartment")));
    // The first spelling is kept.
    OLECHAR name[32];
    // The count is the buffer's capacity on the way in and the name's length without terminator on
    // the way out. It has to be set again before another call.
    DWORD cch = 32;
    ASSERT_EQ(RegEnumKeyExW(root_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(OleString(name, cch), OleString(OLESTR("MixedCase")));
    RegCloseKey(opened);
}

TEST_F(Registry, MissingKeysAndValues) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root_, OLESTR("absent"), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    LONG rc = 0;
    GetText(root_, OLESTR("absent"), &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    // A null name means the default value. A new key exists without one, so reading it fails like
    // any other missing value and does not give an empty text.
    GetText(root_, nullptr, &rc);  // no default value was set
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(root_, OLESTR("absent")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(root_, OLESTR("absent")), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DefaultValueByNullOrEmptyName) {
    // Null and the empty name reach the same value. Writing through one and reading through the
    // other, in both directions, shows that no second value is made.
    SetText(root_, nullptr, OLESTR("by null"));
    EXPECT_EQ(GetText(root_, OLESTR("")), OleString(OLESTR("by null")));
    SetText(root_, OLESTR(""), OLESTR("by empty"));
    EXPECT_EQ(GetText(root_, nullptr), OleString(OLESTR("by empty")));
}

TEST_F(Registry, QuerySizesAndShortBuffers) {
    SetText(root_, OLESTR("v"), OLESTR("12345"));
    DWORD bytes = 0, type = 0;
    // With no data buffer the call succeeds and gives just the type and size, which is how a
    // caller learns how much to allocate.
    ASSERT_EQ(RegQueryValueExW(root_, OLESTR("v"), nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, 6 * sizeof(OLECHAR));
    EXPECT_EQ(type, DWORD(REG_SZ));
    OLECHAR small[2];
    bytes = sizeof small;
    EXPECT_EQ(RegQueryValueExW(root_, OLESTR("v"), nullptr, &type, reinterpret_cast<BYTE*>(small), &bytes),
              ERROR_MORE_DATA);
    // The short buffer of 4 bytes is answered with the full size of 12, not with the number of
    // bytes that fit, so the caller can retry with the right size.
    EXPECT_EQ(bytes, 6 * sizeof(OLECHAR));
}

TEST_F(Registry, ValuesOfOtherTypesKeepTheirBytes) {
    // The data is passed as raw bytes with an explicit size. No terminator is added and nothing is
    // converted for a type that is not text.
    const BYTE data[] = {1, 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(root_, OLESTR("n"), 0, REG_DWORD, data, 4), ERROR_SUCCESS);
    BYTE out[8] = {};
    DWORD bytes = sizeof out, type = 0;
    ASSERT_EQ(RegQueryValueExW(root_, OLESTR("n"), nullptr, &type, out, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(std::memcmp(out, data, 4), 0);
}

TEST_F(Registry, DeleteKeyRefusesKeysWithSubkeys) {
    // Creating the child makes the parent too. The handle is closed at once, so the deletes below
    // act on keys that are not held open.
    RegCloseKey(Create(OLESTR("parent\\child")));
    EXPECT_EQ(RegDeleteKeyW(root_, OLESTR("parent")), ERROR_ACCESS_DENIED);
    // The child must go first; after that the parent has no subkeys and the same call that was
    // refused now succeeds.
    EXPECT_EQ(RegDeleteKeyW(root_, OLESTR("parent\\child")), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root_, OLESTR("parent")), ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root_, OLESTR("parent"), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeleteKeyTakesItsValues) {
    HKEY key = Create(OLESTR("leaf"));
    SetText(key, OLESTR("x"), OLESTR("1"));
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyW(root_, OLESTR("leaf")), ERROR_SUCCESS);
    // The key is made again under the same name to show that the old value was really deleted and
    // does not reappear with the key.
    RegCloseKey(Create(OLESTR("leaf")));
    key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(root_, OLESTR("leaf"), 0, KEY_READ, &key), ERROR_SUCCESS);
    LONG rc = 0;
    GetText(key, OLESTR("x"), &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, DeleteTreeRemovesEverythingBelow) {
    HKEY key = Create(OLESTR("tree\\a\\b"));
    SetText(key, OLESTR("x"), OLESTR("1"));
    RegCloseKey(key);
    RegCloseKey(Create(OLESTR("tree\\c")));
    // This succeeds on a key with nested subkeys and values, where RegDeleteKeyW would refuse. The
    // named key is removed too, so a second call reports that it was not found.
    EXPECT_EQ(RegDeleteTreeW(root_, OLESTR("tree")), ERROR_SUCCESS);
    key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root_, OLESTR("tree"), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(root_, OLESTR("tree")), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeleteTreeWithoutSubkeyEmptiesTheKey) {
    SetText(root_, OLESTR("x"), OLESTR("1"));
    RegCloseKey(Create(OLESTR("sub")));
    // With a null subkey the key behind the handle is emptied but stays. The enumerations below
    // must end with ERROR_NO_MORE_ITEMS, which shows that the handle still refers to a usable key.
    EXPECT_EQ(RegDeleteTreeW(root_, nullptr), ERROR_SUCCESS);
    OLECHAR name[32];
    DWORD cch = 32;
    EXPECT_EQ(RegEnumKeyExW(root_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    cch = 32;
    EXPECT_EQ(RegEnumValueW(root_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, HandleOfADeletedKey) {
    HKEY key = Create(OLESTR("gone"));
    ASSERT_EQ(RegDeleteKeyW(root_, OLESTR("gone")), ERROR_SUCCESS);
    const OLECHAR text[] = OLESTR("x");
    // The handle outlives the key it was opened for. Writing through it fails with a code of its
    // own, but the handle still has to be closed.
    EXPECT_EQ(RegSetValueExW(key, OLESTR("v"), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, EnumeratesSubkeysAlphabeticallyAndValuesInOrder) {
    // The names are created out of order and in mixed case. Sorting by character value would put
    // "C" first, since 0x43 is below 0x61; the expected order a, b, C requires a comparison that
    // ignores case.
    for (const OLECHAR* name : {OLESTR("b"), OLESTR("C"), OLESTR("a")}) RegCloseKey(Create(name));
    std::vector<OleString> keys;
    for (DWORD i = 0;; ++i) {
        OLECHAR name[32];
        // Set inside the loop because the call before it replaced the capacity with the length of
        // a name. The loop ends at the first index past the last subkey.
        DWORD cch = 32;
        LONG rc = RegEnumKeyExW(root_, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        keys.emplace_back(name, cch);
    }
    EXPECT_EQ(keys, (std::vector<OleString>{OLESTR("a"), OLESTR("b"), OLESTR("C")}));

    SetText(root_, OLESTR("first"), OLESTR("1"));
    SetText(root_, OLESTR("second"), OLESTR("22"));
    OLECHAR name[4];
    // "second" needs 7 units with its terminator. The data buffer is large enough, so the error
    // comes from the name alone.
    DWORD cch = 4;  // "second" does not fit
    BYTE data[16];
    DWORD bytes = sizeof data, type = 0;
    EXPECT_EQ(RegEnumValueW(root_, 1, name, &cch, nullptr, &type, data, &bytes), ERROR_MORE_DATA);
    OLECHAR wide[16];
    // Both counts are set again because they are in-out arguments of the call that failed above.
    cch = 16;
    bytes = sizeof data;
    ASSERT_EQ(RegEnumValueW(root_, 0, wide, &cch, nullptr, &type, data, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(OleString(wide, cch), OleString(OLESTR("first")));
    // The value "1" is one character and a terminator, 2 units.
    EXPECT_EQ(bytes, 2 * sizeof(OLECHAR));
}

TEST_F(Registry, ClassesRootIsMachineSoftwareClasses) {
    const OLECHAR* path = OLESTR("ComobjsPlatformTest.Class.1");
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        GTEST_SKIP() << "no write access to HKEY_CLASSES_ROOT";
    }
    SetText(key, nullptr, OLESTR("Test Class"));
    RegCloseKey(key);
    HKEY machine = nullptr;
    // The key was written through HKEY_CLASSES_ROOT and is read here under the machine's tree, so
    // both paths must lead to the same stored key and not to a copy.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, OLESTR("Software\\Classes\\ComobjsPlatformTest.Class.1"), 0, KEY_READ,
                            &machine),
              ERROR_SUCCESS);
    EXPECT_EQ(GetText(machine, nullptr), OleString(OLESTR("Test Class")));
    RegCloseKey(machine);
    // This key lies outside the scratch tree, so TearDown does not remove it and the test has to
    // do so itself.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, path), ERROR_SUCCESS);
}

}  // namespace
