// What only the Windows side has: files held open by another handle.
#include <string>

#include <gtest/gtest.h>

#include "platform/windows_api.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

TEST(Sharing, AFileHeldWithoutSharingFailsTheWriteAndStaysAsItWas) {
    TestFolder folder;
    const std::string path = folder.Write("held.ini", "[s]\r\nk=1\r\n");
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    uint32_t error = 0;
    EXPECT_FALSE(Write("s", "k", "2", path, &error));
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=1\r\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"held.ini"}) << "no temporary file left";
    EXPECT_EQ(Value("s", "k", path), "1");
}

}  // namespace
}  // namespace profile_test
