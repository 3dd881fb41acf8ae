// Modules on the stand-in run time: a handle is the load base, exports and
// file names are found from it, and so is the module's string table.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/windows_api.h"
#include "tests/platform/test_server.h"

namespace {

using platform_test::ServerInstanceFn;

class Modules : public ::testing::Test {
protected:
    // The fixture holds one load for the whole test, so module_ stays valid in the body. Tests
    // that load the library again must give back their own load, and TearDown returns this one.
    void SetUp() override {
        module_ = LoadLibraryA(PLATFORM_TEST_SERVER);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { EXPECT_TRUE(FreeLibrary(module_)); }

    HMODULE module_ = nullptr;
};

TEST_F(Modules, HandleIsTheBaseTheModuleFindsForItself) {
    // GetProcAddress returns a general function pointer. It has to be cast to the real signature
    // before the call.
    auto instance = reinterpret_cast<ServerInstanceFn>(GetProcAddress(module_, "TestServerInstance"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance(), module_);
    // Loading again gives the same handle.
    HMODULE again = LoadLibraryA(PLATFORM_TEST_SERVER);
    EXPECT_EQ(again, module_);
    EXPECT_TRUE(FreeLibrary(again));
}

// A plain dlsym on a handle also searches the libraries it depends on, while Windows looks at the
// module's own export table. The last check here fails if a dependency's symbol is let through.
TEST_F(Modules, GetProcAddressFindsOnlyTheModulesOwnExports) {
    EXPECT_NE(GetProcAddress(module_, "DllGetClassObject"), nullptr);
    EXPECT_NE(GetProcAddress(module_, "DllCanUnloadNow"), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module_, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    // Exported by a library the module depends on, not by the module.
    EXPECT_EQ(GetProcAddress(module_, "SysAllocString"), nullptr);
}

TEST_F(Modules, FileNameIsTheFullPath) {
    char path[PATH_MAX];
    DWORD n = GetModuleFileNameA(module_, path, sizeof path);
    EXPECT_EQ(std::string(path, n), PLATFORM_TEST_SERVER);

    char small[8];
    SetLastError(0);
    // A path that is too long is cut, not refused: the result equals the buffer size, and the 8
    // bytes hold 7 characters and a terminator. A result equal to the size is thus the sign of a
    // cut path.
    EXPECT_EQ(GetModuleFileNameA(module_, small, sizeof small), DWORD(sizeof small));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(PLATFORM_TEST_SERVER).substr(0, 7));
}

TEST_F(Modules, NullMeansTheExecutable) {
    char expected[PATH_MAX];
    // readlink does not write a terminator, so the string below is built from the returned length.
    ssize_t len = readlink("/proc/self/exe", expected, sizeof expected);
    ASSERT_GT(len, 0);
    char path[PATH_MAX];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(std::string(path, n), std::string(expected, size_t(len)));
}

TEST_F(Modules, LoadStringWCopiesAndCuts) {
    char16_t buffer[64];
    EXPECT_EQ(LoadStringW(module_, platform_test::kStringHello, buffer, 64), 12);
    EXPECT_EQ(std::u16string(buffer), u"Hello, table");
    // The size counts the terminator but the result does not: 6 units hold "Hello" and its end,
    // giving 5. With a size of 1 there is room just for the terminator, and the result is 0.
    EXPECT_EQ(LoadStringW(module_, platform_test::kStringHello, buffer, 6), 5);
    EXPECT_EQ(std::u16string(buffer), u"Hello");
    EXPECT_EQ(LoadStringW(module_, platform_test::kStringHello, buffer, 1), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(Modules, LoadStringWWithoutBufferGivesTheText) {
    const char16_t* text = nullptr;
    // A size of 0 changes the meaning of the buffer argument: the call stores a pointer to the
    // module's own text there. That text is not promised to be terminated, so the returned length
    // must be used with it.
    EXPECT_EQ(LoadStringW(module_, platform_test::kStringHello, reinterpret_cast<LPWSTR>(&text), 0), 12);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, 12), u"Hello, table");
}

TEST_F(Modules, MissingStrings) {
    // The first unit is set to a letter so that the check below proves that a failed load writes
    // an empty string.
    char16_t buffer[8] = {u'x'};
    SetLastError(0);
    EXPECT_EQ(LoadStringW(module_, 999, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(buffer[0], 0);
    // A string that exists but is empty also gives 0, so the result alone does not tell it from a
    // missing one.
    EXPECT_EQ(LoadStringW(module_, platform_test::kStringEmpty, buffer, 8), 0);
    // A module without a table: the run time itself.
    Dl_info info;
    // A handle is the load base, so the base that dladdr reports for a run-time function can be
    // used as a module handle.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&SysAllocString), &info), 0);
    SetLastError(0);
    EXPECT_EQ(LoadStringW(static_cast<HMODULE>(info.dli_fbase), platform_test::kStringHello, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST_F(Modules, LoadStringAUsesTheAnsiCodePage) {
    char buffer[32];
    // The seven characters fit in one byte apiece in Windows-1252, the euro sign as 0x80. The
    // expected literal is split because "e" is a hex digit and would extend the escape before it.
    EXPECT_EQ(LoadStringA(module_, platform_test::kStringAccented, buffer, 32), 7);
    EXPECT_STREQ(buffer, "Gr\xF6\xDF" "e \x80");
    EXPECT_EQ(LoadStringA(module_, platform_test::kStringAccented, buffer, 3), 2);
    EXPECT_STREQ(buffer, "Gr");
}

TEST(ModuleLoading, FailuresAndBalance) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // A value that did not come from LoadLibraryA is refused instead of being passed on as a
    // handle.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1000)));

    HMODULE first = LoadLibraryA(PLATFORM_TEST_SERVER);
    HMODULE second = LoadLibraryA(PLATFORM_TEST_SERVER);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(FreeLibrary(first));
    // Still loaded: one load is left.
    void* probe = dlopen(PLATFORM_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(probe, nullptr);
    // RTLD_NOLOAD loads nothing, but a successful probe still takes a reference. Without this
    // dlclose the library would stay loaded after the second FreeLibrary, and the check after it
    // would fail.
    if (probe) dlclose(probe);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(dlopen(PLATFORM_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD), nullptr);
    SetLastError(0);
    // The handle is stale once the last load is gone, and the lookup has to report that instead of
    // an old path.
    EXPECT_EQ(GetModuleFileNameA(first, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleLoading, DisableThreadLibraryCallsSucceeds) { EXPECT_TRUE(DisableThreadLibraryCalls(nullptr)); }

}  // namespace
