// What only the Windows side has: files held open by another handle, and the
// routing of a scope's calls between the engine and kernel32.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_commit_lock.h"
#include "platform/file_stamp.h"
#include "platform/profile/profile_win32_files.h"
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

// Whether a rename by handle with POSIX semantics replaces a file held open.
bool RenamesOverOpenFiles(const TestFolder& folder) {
    const std::string from = folder.Write("probe-from", "a");
    const std::string to = folder.Write("probe-to", "b");
    const HANDLE held = CreateFileA(to.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE file = CreateFileA(from.c_str(), DELETE | SYNCHRONIZE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool renamed = profile::detail::RenameByHandle(file, profile::detail::Wide(to)) == 0;
    CloseHandle(file);
    CloseHandle(held);
    DeleteFileA(from.c_str());
    DeleteFileA(to.c_str());
    return renamed;
}

// A reader that shares deletion, as the engine's own reads do, does not hold
// a save off: the new file takes the name, the reader keeps the old one.
TEST(Sharing, AReaderThatSharesDeletionDoesNotHoldOffASave) {
    TestFolder folder;
    const std::string path = folder.Write("read.ini", "[s]\r\nk=1\r\n");
    const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    if (!RenamesOverOpenFiles(folder)) {
        CloseHandle(reader);
        GTEST_SKIP() << "this system renames over no file held open (Wine 8 has no FileRenameInfoEx): "
                        "other processes' reads are waited for instead";
    }
    uint32_t error = 0;
    EXPECT_TRUE(Write("s", "k", "2", path, &error)) << error;
    char bytes[32] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader, bytes, sizeof bytes - 1, &got, nullptr));
    CloseHandle(reader);
    EXPECT_EQ(std::string(bytes, got), "[s]\r\nk=1\r\n") << "the reader's file changed under it";
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=2\r\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"read.ini"});
}

// A save's file is written later than the one it replaces, also where the
// clock has not moved on (here: the old file dated a second ahead, as after
// a step back of the clock): where tunnelling gives the new file the old
// one's creation time, size and last-write time are all that tell them apart.
TEST(Stamps, ASaveIsWrittenLaterThanTheFileItReplaces) {
    TestFolder folder;
    const std::string path = folder.Write("later.ini", "[s]\r\nk=1\r\n");
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ahead;
    ahead.LowPart = now.dwLowDateTime;
    ahead.HighPart = now.dwHighDateTime;
    ahead.QuadPart += 10000000;  // 1 s in 100-ns ticks
    const FILETIME dated = {ahead.LowPart, ahead.HighPart};
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &dated));
    CloseHandle(file);
    const platform::FileStamp before = platform::GetFileStamp(path.c_str());
    ASSERT_EQ(before.modified, static_cast<int64_t>(ahead.QuadPart));
    ASSERT_TRUE(Write("s", "k", "2", path));
    const platform::FileStamp after = platform::GetFileStamp(path.c_str());
    EXPECT_EQ(after.size, before.size);
    EXPECT_GT(after.modified, before.modified);
}

// While a commit holds the lock, a program that writes the file through
// kernel32 (and takes no lock) fails visibly instead of being overwritten.
TEST(CommitLock, DeniesOtherWritersTheFileUntilItIsLetGo) {
    TestFolder folder;
    const std::string path = folder.Write("w.ini", "[s]\r\nk=1\r\n");
    {
        platform::FileCommitLock lock(path);
        ASSERT_EQ(lock.error(), 0u);
        const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "kernel32", path.c_str()));
        // Readers are not held off.
        EXPECT_EQ(Value("s", "k", path), "1");
    }
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "kernel32", path.c_str()));
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());  // kernel32 writes its cache now
    ForgetCachedFiles();
    EXPECT_EQ(Value("s", "k", path), "kernel32");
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
