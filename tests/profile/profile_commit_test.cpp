// Commits as another process sees them: the commit lock excludes a second
// writer from the read to the rename; a file replaced behind the lock's back
// is read again and the writes replayed onto it; a file that exists but
// cannot be read, or is over the size limit, fails reads and writes rather
// than reading as empty; and a large file's parsed copy is kept while the
// file is unchanged.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_commit_lock.h"
#include "platform/file_limits.h"
#include "platform/file_replace.h"
#include "platform/file_stamp.h"
#include "platform/profile/profile_api_engine.h"
#include "platform/profile/profile_file_system.h"
#include "platform/profile/profile_memory_file_system.h"
#include "tests/profile/profile_test_support.h"
#ifdef _WIN32
#include "platform/profile/profile_win32_files.h"
#endif

namespace profile_test {
namespace {

using profile::detail::FileStamp;
using profile::detail::FileStatus;
using profile::detail::FileSystem;
using profile::detail::ReplaceCheck;
using profile::detail::SystemFileSystem;
using profile::detail::TextBytes;

// The system's file system, counting the reads that reach it.
class CountingFileSystem final : public FileSystem {
public:
    CountingFileSystem() { profile::detail::SetFileSystemForTesting(this); }
    ~CountingFileSystem() override { profile::detail::SetFileSystemForTesting(nullptr); }

    FileStatus Stat(const std::string& path) override { return SystemFileSystem().Stat(path); }
    uint32_t Read(const std::string& path, TextBytes& bytes, FileStamp& stamp) override {
        ++reads;
        return SystemFileSystem().Read(path, bytes, stamp);
    }
    uint32_t ReplaceWith(const std::string& path, const std::string_view* pieces, size_t count, FileStamp& stamp,
                         const ReplaceCheck& check) override {
        return SystemFileSystem().ReplaceWith(path, pieces, count, stamp, check);
    }
    uint32_t CheckFolderOf(const std::string& path) override { return SystemFileSystem().CheckFolderOf(path); }
    void EnsureFolder(const std::string& folder) override { SystemFileSystem().EnsureFolder(folder); }
    std::string WriteTarget(const std::string& path) override { return SystemFileSystem().WriteTarget(path); }
    std::unique_ptr<platform::FileCommitLock> LockForCommit(const std::string& target, uint32_t& error) override {
        return SystemFileSystem().LockForCommit(target, error);
    }

    int reads = 0;
};

// Replaces `path` as an editor that saves by rename would. On Windows the
// lock holds the file open, which a plain rename cannot replace; a rename
// with POSIX semantics can, where the system has it. False when it failed.
bool ReplaceBehindTheLock(const std::string& path, const std::string& bytes) {
    const std::string other = path + ".editor";
    {
        std::ofstream out(other, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
#ifdef _WIN32
    if (MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const HANDLE file = CreateFileA(other.c_str(), DELETE | SYNCHRONIZE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool renamed = profile::detail::RenameByHandle(file, profile::detail::Wide(path)) == 0;
    CloseHandle(file);
    if (!renamed) std::remove(other.c_str());
    return renamed;
#else
    std::error_code error;
    std::filesystem::rename(other, path, error);
    return !error;
#endif
}

struct EditorAtCheck {
    std::string path;
    std::string bytes;
    int checks = 0;
    bool replaced = false;
    static uint32_t Call(const char* step, void* context) {
        auto& self = *static_cast<EditorAtCheck*>(context);
        if (std::string(step) == "check" && self.checks++ == 0) self.replaced = ReplaceBehindTheLock(self.path, self.bytes);
        return 0;
    }
};

TEST(CommitCheck, AFileReplacedBeforeTheRenameIsReadAgainAndKeepsBothChanges) {
    TestFolder folder;
    const std::string path = folder.Write("c.ini", "[a]\r\nk=1\r\n");
    ForgetCachedFiles();
    EditorAtCheck editor{path, "[a]\r\nk=1\r\n[editor]\r\ne=1\r\n"};
    profile::detail::SetReplaceFaultHookForTesting(&EditorAtCheck::Call, &editor);
    profile::ScopeEnter();
    EXPECT_TRUE(Write("a", "k", "2", path));
    EXPECT_TRUE(Write("new", "n", "v", path));
    const uint32_t left = profile::ScopeLeave();
    profile::detail::SetReplaceFaultHookForTesting(nullptr, nullptr);
    EXPECT_EQ(left, 0u);
#ifdef _WIN32
    // The lock holds the file open, which keeps a rename from replacing it
    // unless the system renames with POSIX semantics: the editor then fails
    // visibly, and the commit is whole.
    if (!editor.replaced) {
        EXPECT_EQ(editor.checks, 1);
        EXPECT_EQ(ReadBytes(path), "[a]\r\nk=2\r\n[new]\r\nn=v\r\n");
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"c.ini"});
        return;
    }
#endif
    ASSERT_TRUE(editor.replaced) << "the editor's rename failed";
    EXPECT_EQ(editor.checks, 2) << "one check saw the editor's file, the second passed";
    EXPECT_EQ(ReadBytes(path), "[a]\r\nk=2\r\n[editor]\r\ne=1\r\n[new]\r\nn=v\r\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"c.ini"}) << "a scratch or lock file was left";
}

TEST(CommitLock, ASecondWriterWaitsUntilTheHolderLetsGo) {
    TestFolder folder;
    const std::string path = folder.Write("l.ini", "[s]\r\nk=0\r\n");
    std::future<bool> writer;
    {
        platform::FileCommitLock lock(path);
        ASSERT_EQ(lock.error(), 0u);
        writer = std::async(std::launch::async, [&] { return Write("s", "k", "1", path); });
        EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
            << "the write went ahead under another's lock";
        EXPECT_EQ(ReadBytes(path), "[s]\r\nk=0\r\n");
    }
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=1\r\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"l.ini"});
}

TEST(CommitLock, ReplacesUnderItOnlyTheVersionRead) {
    TestFolder folder;
    const std::string path = folder.Write("r.ini", "one");
    platform::FileCommitLock lock(path);
    ASSERT_EQ(lock.error(), 0u);
    const platform::FileStamp read = platform::GetFileStamp(lock.target().c_str());
    lock.LetGoOfTarget();  // on Windows, so that the file can be replaced behind the lock
    ASSERT_TRUE(ReplaceBehindTheLock(path, "two"));
    EXPECT_EQ(platform::ReplaceLockedFile(lock, "three", read), platform::kErrorFileChanged);
    EXPECT_EQ(ReadBytes(path), "two");
    platform::FileStamp written;
    EXPECT_EQ(platform::ReplaceLockedFile(lock, "three", platform::GetFileStamp(path.c_str()), &written), 0u);
    EXPECT_EQ(ReadBytes(path), "three");
    EXPECT_EQ(written, platform::GetFileStamp(path.c_str()));
    // A file that is missing is replaced only while it still is.
    const std::string missing = folder.Path("missing.ini");
    platform::FileCommitLock second(missing);
    EXPECT_EQ(platform::ReplaceLockedFile(second, "new", platform::FileStamp()), 0u);
    EXPECT_EQ(ReadBytes(missing), "new");
    EXPECT_EQ(platform::ReplaceLockedFile(second, "newer", platform::FileStamp()), platform::kErrorFileChanged);
}

// A file that exists but cannot be read (here: not a regular file, as the
// in-memory file system makes it) fails every read that reports errors,
// with that error, and every write; a missing file reads as empty.
TEST(UnreadableFiles, FailReadsAndWritesWithTheirError) {
    profile::detail::MemoryFileSystem files;
    profile::detail::SetFileSystemForTesting(&files);
    files.PutUnusable("/m/locked.ini");
    const char* const keys[] = {"Name", "Count"};
    ProfileTexts texts;
    EXPECT_EQ(profile::ReadProfileKeyTexts("RunStrings", keys, 2, "/m/locked.ini", texts),
              static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    ProfileKey key;
    key.key = "Name";
    EXPECT_EQ(profile::ReadProfileKeys("RunStrings", &key, 1, "/m/locked.ini"),
              static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    std::string value = "stale";
    uint32_t error = 0;
    EXPECT_FALSE(profile::ReadValue("RunStrings", "Name", "/m/locked.ini", value, &error));
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(Write("RunStrings", "Count", "0", "/m/locked.ini", &error));
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    // The profile API's HRESULTs, as the module's loads get them.
    EXPECT_EQ(profile::EngineReadText("RunStrings", "Name", "dflt", "/m/locked.ini", value),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(profile::EngineReadKeyTexts("RunStrings", keys, 2, "/m/locked.ini", texts),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(profile::EngineReadText("RunStrings", "Name", "dflt", "/m/missing.ini", value), S_OK);
    EXPECT_EQ(value, "dflt");
    profile::ScopeEnter();
    EXPECT_EQ(profile::ReadProfileKeyTexts("RunStrings", keys, 2, "/m/locked.ini", texts),
              static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    // Missing: empty, no error.
    EXPECT_EQ(profile::ReadProfileKeyTexts("RunStrings", keys, 2, "/m/missing.ini", texts), 0u);
    EXPECT_FALSE(profile::ReadValue("RunStrings", "Name", "/m/missing.ini", value, &error));
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    profile::detail::SetFileSystemForTesting(nullptr);
}

TEST(SizeLimit, AFileOverItIsRefusedUnread) {
    TestFolder folder;
    const std::string path = folder.Write("huge.ini", "[s]\r\nk=v\r\n");
    std::filesystem::resize_file(path, platform::kMaxTextFileBytes + 1);  // sparse: costs no disk
    ForgetCachedFiles();
    std::string value;
    uint32_t error = 0;
    EXPECT_FALSE(profile::ReadValue("s", "k", path.c_str(), value, &error));
    EXPECT_EQ(error, platform::kErrorFileTooLarge);
    EXPECT_EQ(Value("s", "k", path), "<def>");
    EXPECT_FALSE(Write("s", "k", "w", path, &error));
    EXPECT_EQ(error, platform::kErrorFileTooLarge);
    EXPECT_EQ(std::filesystem::file_size(path), platform::kMaxTextFileBytes + 1);
    // At the limit itself the file is read.
    std::filesystem::resize_file(path, 1024);
    ForgetCachedFiles();
    EXPECT_EQ(Value("s", "k", path), "v");
}

TEST(ParsedCopies, OfALargeFileAreKeptWhileItIsUnchanged) {
    TestFolder folder;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "[RunStrings.RunString:" + std::to_string(i) + "]\r\nName=Entry " + std::to_string(i) +
                "\r\nID=" + std::to_string(i) + "\r\nExe=tool.exe\r\nParams=-x -y\r\n";
    const std::string path = folder.Write("big.ini", text);
    ForgetCachedFiles();
    CountingFileSystem counting;
    for (int i = 0; i < 20000; i += 200) {
        const std::string section = "RunStrings.RunString:" + std::to_string(i);
        EXPECT_EQ(Value(section.c_str(), "ID", path), std::to_string(i));
    }
    EXPECT_EQ(counting.reads, 1) << "each call read the file again";
    folder.Write("big.ini", text + "[more]\r\nk=v\r\n");
    EXPECT_EQ(Value("more", "k", path), "v");
    EXPECT_EQ(counting.reads, 2);
}

// A path of 250 bytes saves although its scratch file's name would pass the
// system's limit (a name of 255 bytes; on Windows a path under 260): the
// scratch name is shortened.
TEST(FileNames, APathNearTheLimitSaves) {
    TestFolder folder;
    const std::string base = folder.Path("x");
    ASSERT_LT(base.size(), 200u);
    const std::string path = base.substr(0, base.size() - 1) + std::string(250 - base.size() - 3, 'n') + ".ini";
    ASSERT_EQ(path.size(), 250u);
    ASSERT_TRUE(Write("s", "k", "v", path));
    ASSERT_TRUE(Write("s", "k", "w", path));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=w\r\n");
    EXPECT_EQ(folder.Entries().size(), 1u) << "a scratch or lock file was left";
}

// Readers that check a file's stamp in a tight loop (a cache asking whether
// its copy is current) hold no handle on it: on systems that cannot rename
// over a file held open, a handle per check left almost no moment for a
// replace. Each replace, of the same size and quickly after the one before,
// still gives the file a stamp of its own.
TEST(FileStamps, ChecksInALoopNeitherHoldOffReplacesNorMissThem) {
    TestFolder folder;
    const std::string path = folder.Write("stamped.ini", "[s]\r\nk=00\r\n");
    std::atomic<bool> done{false};
    std::atomic<long> checks{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 2; ++t)
        checkers.emplace_back([&] {
            while (!done.load()) {
                platform::GetFileStamp(path.c_str());
                ++checks;
            }
        });
    while (checks.load() < 10) std::this_thread::yield();
    std::vector<platform::FileStamp> stamps = {platform::GetFileStamp(path.c_str())};
    for (int i = 1; i <= 30; ++i) {
        const std::string text = "[s]\r\nk=" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
        platform::FileStamp written;
        EXPECT_EQ(platform::ReplaceFileAtomically(path, text, &written), 0u) << "replace " << i;
        stamps.push_back(platform::GetFileStamp(path.c_str()));
        EXPECT_EQ(written, stamps.back()) << "replace " << i;
    }
    done = true;
    for (std::thread& t : checkers) t.join();
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=30\r\n");
    for (size_t i = 1; i < stamps.size(); ++i) EXPECT_NE(stamps[i], stamps[i - 1]) << "replace " << i << " not noticed";
}

}  // namespace
}  // namespace profile_test
