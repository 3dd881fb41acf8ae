// The stand-in profile functions: the engine's answers reach the caller with
// the thread's last error set on failure, and ProfileScope drives the scopes.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/profile_scope.h"
#include "platform/windows_api.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

struct WriteFailure {
    const char* what;
    const char* section;
    const char* file;  // relative to the test folder; "" as it stands
    DWORD error;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.what; }

class ProfileFunctionFailureTest : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(ProfileFunctionFailureTest, SetsTheLastError) {
    TestFolder folder;
    const WriteFailure& c = GetParam();
    const std::string path = *c.file ? folder.Path(c.file) : std::string();
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, "k", "v", path.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Writes, ProfileFunctionFailureTest,
                         ::testing::Values(WriteFailure{"null section", nullptr, "w.ini", ERROR_FILE_NOT_FOUND},
                                           WriteFailure{"empty file name", "s", "", ERROR_ACCESS_DENIED},
                                           WriteFailure{"missing folder", "s", "no/w.ini", ERROR_PATH_NOT_FOUND}));

TEST(ProfileFunctions, ReadAndWriteThroughTheEngine) {
    TestFolder folder;
    const std::string path = folder.Path("f.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "\"42\"", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("s", "n", "-1", path.c_str()));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=\"42\"\r\nn=-1\r\n");
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buf, sizeof buf, path.c_str()), 2u);
    EXPECT_STREQ(buf, "42");
    EXPECT_EQ(GetPrivateProfileIntA("s", "n", 0, path.c_str()), 4294967295u);
    EXPECT_EQ(GetPrivateProfileIntA("s", "none", 7, path.c_str()), 7u);
}

TEST(ProfileFunctions, MissingFileReadSetsFileNotFound) {
    TestFolder folder;
    const std::string path = folder.Path("none.ini");
    char buf[16];
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "dflt", buf, sizeof buf, path.c_str()), 4u);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 3, path.c_str()), 3u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ProfileScopeHolder, CommitsOnceAndReportsTheFirstError) {
    TestFolder folder;
    const std::string path = folder.Path("f.ini");
    {
        ProfileScope scope;
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", path.c_str()));
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(scope.Commit(), S_OK);
        EXPECT_TRUE(Exists(path));
        EXPECT_EQ(scope.Commit(), S_OK) << "a second commit does nothing";
    }

    const std::string sub = folder.Path("sub");
    std::filesystem::create_directory(sub);
    const std::string lost = folder.Path("sub/f.ini");
    ProfileScope scope;
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", lost.c_str()));
    std::filesystem::remove_all(sub);
    EXPECT_EQ(scope.Commit(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(scope.Commit(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

TEST(ProfileScopeHolder, CommitsWhenDestroyedAndNests) {
    TestFolder folder;
    const std::string path = folder.Path("f.ini");
    {
        ProfileScope outer;
        {
            ProfileScope inner;
            ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", path.c_str()));
        }
        EXPECT_FALSE(Exists(path)) << "the outer scope decides";
    }
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=v\r\n");
}

}  // namespace
}  // namespace profile_test
