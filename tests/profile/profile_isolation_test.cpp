// What one thread's scope may see of another's, and what two scopes leave
// in a file they both write; run on both systems.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile_engine.h"
#include "platform/profile/profile_file_system.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

// Runs `body` on another thread and waits for it.
template <class Body>
void OnAnotherThread(Body body) {
    std::thread thread(body);
    thread.join();
}

TEST(Isolation, PendingWritesAreTheScopesOwn) {
    TestFolder folder;
    const std::string path = folder.Write("a.ini", "[s]\r\nk=old\r\n");
    profile::ScopeEnter();
    ASSERT_TRUE(Write("s", "k", "new", path));
    ASSERT_TRUE(Write("s", "added", "1", path));
    EXPECT_EQ(Value("s", "k", path), "new");  // the scope sees its own writes
    OnAnotherThread([&] {
        EXPECT_EQ(Value("s", "k", path), "old");
        EXPECT_EQ(Value("s", "added", path), "<def>");
        profile::ScopeEnter();
        EXPECT_EQ(Value("s", "k", path), "old");  // nor does another thread's scope
        profile::ScopeLeave();
    });
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    OnAnotherThread([&] { EXPECT_EQ(Value("s", "k", path), "new"); });
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=new\r\nadded=1\r\n");
}

// Two scopes that write the same keys: the file ends as the one that
// committed last wrote it, not as a mix of both.
TEST(Isolation, ConcurrentSavesEndAsOneAfterTheOther) {
    TestFolder folder;
    const std::string path = folder.Write("a.ini", "[s]\r\nCount=0\r\n");
    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0;  // 1: first thread wrote; 2: second wrote; 3: first committed
    const auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stage >= wanted; });
    };
    const auto advance = [&](int to) {
        std::lock_guard<std::mutex> lock(mutex);
        stage = to;
        changed.notify_all();
    };
    const auto save = [&](const char* tag) {
        EXPECT_TRUE(Write("s", "Count", "0", path));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Write(("e" + std::to_string(i)).c_str(), "v", tag, path));
        EXPECT_TRUE(Write("s", "Count", "3", path));
    };
    std::thread first([&] {
        profile::ScopeEnter();
        save("A");
        advance(1);
        waitFor(2);
        EXPECT_EQ(profile::ScopeLeave(), 0u);
        advance(3);
    });
    std::thread second([&] {
        waitFor(1);
        profile::ScopeEnter();
        save("B");
        advance(2);
        waitFor(3);
        // The first commit wrote its own save and nothing of this one.
        EXPECT_EQ(ReadBytes(path), "[s]\r\nCount=3\r\n[e0]\r\nv=A\r\n[e1]\r\nv=A\r\n[e2]\r\nv=A\r\n");
        EXPECT_EQ(profile::ScopeLeave(), 0u);
    });
    first.join();
    second.join();
    EXPECT_EQ(ReadBytes(path), "[s]\r\nCount=3\r\n[e0]\r\nv=B\r\n[e1]\r\nv=B\r\n[e2]\r\nv=B\r\n");
}

// A scope's writes go onto what was committed after the scope read the file,
// so that writes to other keys are not lost.
TEST(Isolation, CommitKeepsWritesCommittedMeanwhile) {
    TestFolder folder;
    const std::string path = folder.Write("a.ini", "[x]\r\nk=1\r\n[y]\r\nk=1\r\n");
    profile::ScopeEnter();
    ASSERT_TRUE(Write("x", "k", "2", path));
    OnAnotherThread([&] { ASSERT_TRUE(Write("y", "k", "3", path)); });
    // Writing a value the scope already saw is still a write on the newer file.
    ASSERT_TRUE(Write("y", "k", "1", path));
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(path), "[x]\r\nk=2\r\n[y]\r\nk=1\r\n");
}

// Many readers while one thread saves version A and version B in turn: every
// read scope sees all of one version.
TEST(Isolation, EveryLoadSeesOneWholeVersion) {
    TestFolder folder;
    const std::string path = folder.Path("v.ini");
    constexpr int kEntries = 20;
    const auto save = [&](const std::string& tag) {
        profile::ScopeEnter();
        Write("list", "Count", "0", path);
        for (int i = 0; i < kEntries; ++i) Write(("e" + std::to_string(i)).c_str(), "v", tag.c_str(), path);
        Write("list", "Name", tag.c_str(), path);
        Write("list", "Count", std::to_string(kEntries).c_str(), path);
        return profile::ScopeLeave();
    };
    ASSERT_EQ(save("A0"), 0u);
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                profile::ScopeEnter();
                const std::string name = Value("list", "Name", path);
                bool whole = Value("list", "Count", path) == std::to_string(kEntries);
                for (int i = 0; i < kEntries && whole; ++i) whole = Value(("e" + std::to_string(i)).c_str(), "v", path) == name;
                profile::ScopeLeave();
                ++loads;
                if (!whole) ++mixed;
            }
        });
    for (int round = 1; round <= 40; ++round) ASSERT_EQ(save((round % 2 ? "B" : "A") + std::to_string(round)), 0u);
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_GT(loads.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
}

// A scratch file of a process that no longer runs is removed by the next
// save of its file; one of a running process stays.
TEST(ScratchFiles, OfEndedProcessesAreRemovedByTheNextSave) {
    TestFolder folder;
    const std::string path = folder.Write("c.ini", "[s]\r\nk=1\r\n");
    const std::string stale = path + ".~2147483000-0.tmp";  // no process has this id
    const std::string other = path + "x.~2147483000-0.tmp";  // another file's
    folder.Write("c.ini.~2147483000-0.tmp", "[s]\r\nk=half");
    folder.Write("c.inix.~2147483000-0.tmp", "x");
    ASSERT_TRUE(Write("s", "k", "2", path));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=2\r\n");
}

// A failed step leaves the old file and no scratch file, and the write
// reports the failure.
class ReplaceFaultTest : public ::testing::TestWithParam<const char*> {};

uint32_t FailNamedStep(const char* step, void* context) {
    return std::string(step) == static_cast<const char*>(context) ? ERROR_WRITE_FAULT : 0;
}

TEST_P(ReplaceFaultTest, LeavesTheOldFile) {
#ifdef _WIN32
    if (std::string(GetParam()) == "sync-folder") GTEST_SKIP() << "a rename is flushed by the rename itself here";
#endif
    TestFolder folder;
    const std::string path = folder.Write("f.ini", "[s]\r\nk=old\r\n");
    profile::detail::SetReplaceFaultHookForTesting(&FailNamedStep, const_cast<char*>(GetParam()));
    uint32_t error = 0;
    const bool written = Write("s", "k", "new", path, &error);
    profile::detail::SetReplaceFaultHookForTesting(nullptr, nullptr);
    EXPECT_FALSE(written);
    EXPECT_NE(error, 0u);
    // A folder that cannot be flushed after the rename: the new content is in
    // place, but the caller hears that it may not survive a power cut.
    const bool renamed = std::string(GetParam()) == "sync-folder";
    EXPECT_EQ(ReadBytes(path), renamed ? "[s]\r\nk=new\r\n" : "[s]\r\nk=old\r\n");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        static_cast<void>(entry);
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a scratch file was left";
    EXPECT_EQ(Value("s", "k", path), renamed ? "new" : "old");
}

INSTANTIATE_TEST_SUITE_P(Steps, ReplaceFaultTest,
                         ::testing::Values("create", "write", "flush", "close", "check", "rename", "sync-folder"));

}  // namespace
}  // namespace profile_test
