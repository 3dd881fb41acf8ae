// What only the Windows side has: files held open by another handle, and the
// routing of a scope's calls between the engine and kernel32.
#include <string>

#include <gtest/gtest.h>

#include "platform/profile_api.h"
#include "platform/profile_scope.h"
#include "platform/windows_api.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

// Sets up conditions that Windows itself decides and looks at the file with ReadBytes, past both
// the engine and kernel32. In the routing tests the moment a write reaches the disk tells which
// side took it, so the bytes are read once inside the scope and again after it.
TEST(Sharing, AFileHeldWithoutSharingFailsTheWriteAndStaysAsItWas) {
    TestFolder folder;
    const std::string path = folder.Write("held.ini", "[s]\r\nk=1\r\n");
    // Share mode 0 refuses any other open for as long as this handle lives. It has to be closed
    // before the file is read back below.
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

// Inside a scope the engine holds writes until the commit; kernel32 writes at
// once. A file Windows maps to the registry stays with kernel32.
TEST(Routing, AFileMappedToTheRegistryKeepsTheSystemFunctions) {
    TestFolder folder;
    // Windows looks up the mapping by file name without the folder, and the key is machine-wide,
    // so the process id keeps runs at the same time apart.
    const std::string mappedName = "comobjs-mapped-" + std::to_string(GetCurrentProcessId()) + ".ini";
    const std::string mapping =
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\" + mappedName;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, mapping.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string mapped = folder.Write(mappedName, "[s]\r\nk=1\r\n");
    const std::string plain = folder.Write("plain.ini", "[s]\r\nk=1\r\n");
    {
        ProfileScope scope;
        EXPECT_TRUE(ProfileWriteString("s", "k", "2", mapped.c_str()));
        EXPECT_TRUE(ProfileWriteString("s", "k", "2", plain.c_str()));
        EXPECT_EQ(ReadBytes(plain), "[s]\r\nk=1\r\n") << "the engine writes at the commit";
        EXPECT_NE(ReadBytes(mapped), "[s]\r\nk=1\r\n") << "kernel32 writes at once";
        EXPECT_EQ(scope.Commit(), S_OK);
    }
    EXPECT_EQ(ReadBytes(plain), "[s]\r\nk=2\r\n");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, mapping.c_str());
}

TEST(Routing, TheSwitchSendsEveryCallToTheSystemFunctions) {
    TestFolder folder;
    const std::string path = folder.Write("switched.ini", "[s]\r\nk=1\r\n");
    for (const char* setting : {"1", "0"}) {
        // Set before the scope is built. The second round finds k=1 from the first, so its 0
        // appears on disk only once the scope has closed.
        SetEnvironmentVariableA("COMOBJS_SYSTEM_PROFILE", setting);
        {
            ProfileScope scope;
            EXPECT_TRUE(ProfileWriteString("s", "k", setting, path.c_str()));
            const bool written = ReadBytes(path) == "[s]\r\nk=" + std::string(setting) + "\r\n";
            EXPECT_EQ(written, std::string(setting) == "1") << "COMOBJS_SYSTEM_PROFILE=" << setting;
        }
        // Nothing calls Commit here: the end of the block closes the scope, so this check has to
        // stand after the brace.
        EXPECT_EQ(ReadBytes(path), "[s]\r\nk=" + std::string(setting) + "\r\n");
    }
    // A null value removes the variable, so later tests in this process aren't routed by it.
    SetEnvironmentVariableA("COMOBJS_SYSTEM_PROFILE", nullptr);
}

}  // namespace
}  // namespace profile_test
