// Scopes and the parsed copies: writes collected until the outermost scope
// of the thread closes, reads that see them, and copies that follow the file
// on disk outside a scope.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_api.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

// Runs the profile engine through nested, empty and per-thread scopes and checks the bytes on disk
// apart from the values that reads return. ReadBytes goes straight to the file while Value asks
// the engine, so a difference between the two shows a write that is still pending. Each ScopeEnter
// needs its ScopeLeave on the same thread, and the outermost one commits and returns 0 on success.
// The engine's parsed copies outlive a read, so ForgetCachedFiles comes first where a value has to
// come from the disk.
TEST(Scopes, CollectWritesUntilTheOutermostCloses) {
    TestFolder folder;
    const std::string path = folder.Write("s.ini", "; keep\r\n[a]\r\nx=1\r\n");
    const std::string before = ReadBytes(path);

    profile::ScopeEnter();
    ASSERT_TRUE(Write("a", "x", "2", path));
    profile::ScopeEnter();
    ASSERT_TRUE(Write("b", "y", "3", path));
    ASSERT_TRUE(Write("a", "z", "4", path));
    EXPECT_EQ(Value("a", "x", path), "2") << "reads see the pending writes";
    EXPECT_EQ(Value("b", "y", path), "3");
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(path), before) << "an inner scope writes nothing";
    // A null value deletes the key. The inner scope has closed by now, so this also shows that the
    // outer one goes on collecting.
    ASSERT_TRUE(Write("a", "x", nullptr, path));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(profile::ScopeLeave(), 0u);

    // x became 2 and was then deleted, so [a] keeps only z=4. The new section follows the old
    // text, and the comment line stays in place.
    EXPECT_EQ(ReadBytes(path), "; keep\r\n[a]\r\nz=4\r\n[b]\r\ny=3\r\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"s.ini"}) << "no temporary file left";
}

TEST(Scopes, CreateNewFilesOnlyAtTheEnd) {
    TestFolder folder;
    const std::string path = folder.Path("new.ini");
    profile::ScopeEnter();
    // Key i goes to section i % 10, so s3 holds k3, k13 and so on up to k993. k994 belongs to s4,
    // which is why the last check finds the default under s3.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(Write(("s" + std::to_string(i % 10)).c_str(), ("k" + std::to_string(i)).c_str(), "v", path));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(Value("s3", "k993", path), "v");
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_TRUE(Exists(path));
    ForgetCachedFiles();
    EXPECT_EQ(Value("s3", "k993", path), "v");
    EXPECT_EQ(Value("s3", "k994", path), "<def>");
}

TEST(Scopes, DeleteOnAMissingFileCreatesItAtTheEnd) {
    TestFolder folder;
    const std::string path = folder.Path("new.ini");
    profile::ScopeEnter();
    ASSERT_TRUE(Write("s", "k", nullptr, path));
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(Scopes, CheckTheFileOnceAtFirstUse) {
    TestFolder folder;
    const std::string path = folder.Write("c.ini", "[a]\r\nx=1\r\n");
    profile::ScopeEnter();
    EXPECT_EQ(Value("a", "x", path), "1");
    // The size stays the same and only the modification time differs. The read above has already
    // loaded the copy, so the scope doesn't notice the change.
    folder.Write("c.ini", "[a]\r\nx=2\r\n");
    EXPECT_EQ(Value("a", "x", path), "1") << "inside the scope the copy is trusted";
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(Value("a", "x", path), "2") << "outside, every call checks the file";
}

TEST(Scopes, UnbalancedLeaveIsHarmless) { EXPECT_EQ(profile::ScopeLeave(), 0u); }

TEST(Scopes, BelongToTheirThread) {
    TestFolder folder;
    const std::string path = folder.Path("t.ini");
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    // The stage makes the order certain: at 1 the other thread holds a pending write in its open
    // scope, at 2 this thread has closed its own. Without it, the check for a missing file could
    // run before the write or after the commit and would prove nothing.
    std::thread other([&] {
        profile::ScopeEnter();
        Write("s", "k", "v", path);
        {
            std::lock_guard<std::mutex> lock(m);
            stage = 1;
        }
        cv.notify_all();
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stage == 2; });
        lock.unlock();
        EXPECT_EQ(profile::ScopeLeave(), 0u);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stage == 1; });
    }
    profile::ScopeEnter();
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_FALSE(Exists(path)) << "this thread's scope does not write the other's";
    {
        std::lock_guard<std::mutex> lock(m);
        stage = 2;
    }
    cv.notify_all();
    other.join();
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=v\r\n");
}

TEST(ParsedCopies, FollowChangesOnDiskOutsideAScope) {
    TestFolder folder;
    const std::string path = folder.Write("c.ini", "[a]\r\nx=1\r\n");
    EXPECT_EQ(Value("a", "x", path), "1");
    folder.Write("c.ini", "[a]\r\nx=2\r\n");  // same size, another time
    EXPECT_EQ(Value("a", "x", path), "2");
    std::filesystem::remove(path);
    EXPECT_EQ(Value("a", "x", path), "<def>");
    // The copy once held x=1 and x=2. Neither may come back, because the file was removed before
    // this write.
    ASSERT_TRUE(Write("a", "y", "3", path));
    EXPECT_EQ(ReadBytes(path), "[a]\r\ny=3\r\n") << "a write works on the file as it is now";
}

TEST(ParsedCopies, AreUsedByWritesAfterTheFileChanged) {
    TestFolder folder;
    const std::string path = folder.Write("c.ini", "[a]\r\nx=1\r\n");
    ASSERT_TRUE(Write("a", "y", "2", path));
    folder.Write("c.ini", "[b]\r\nz=1\r\n");
    // The first write dealt with a file that had only [a]. Working from that older text here would
    // bring [a] back and lose z=1.
    ASSERT_TRUE(Write("b", "w", "2", path));
    EXPECT_EQ(ReadBytes(path), "[b]\r\nz=1\r\nw=2\r\n");
}

TEST(ParsedCopies, ManyFilesAtOnce) {
    TestFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i) paths.push_back(folder.Write("f" + std::to_string(i) + ".ini", "[s]\r\nk=" + std::to_string(i) + "\r\n"));
    profile::ScopeEnter();
    // The second round overwrites the j of the first, so file 7 gets j=7 and then j=8. Its read of
    // k comes after a pending write to the same file.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(Value("s", "k", paths[i]), std::to_string(i));
            ASSERT_TRUE(Write("s", "j", std::to_string(i + round).c_str(), paths[i]));
        }
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(ReadBytes(paths[i]), "[s]\r\nk=" + std::to_string(i) + "\r\nj=" + std::to_string(i + 1) + "\r\n");
}

TEST(Threads, WritesOfManyThreadsAllArrive) {
    TestFolder folder;
    const std::string path = folder.Path("t.ini");
    constexpr int kThreads = 8;
    constexpr int kWrites = 100;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            const bool scoped = t % 2 == 1;
            if (scoped) profile::ScopeEnter();
            for (int i = 0; i < kWrites; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                if (!Write(("s" + std::to_string(i % 3)).c_str(), key.c_str(), key.c_str(), path)) ++failures;
                // No two threads share a key, so each must read back its own value even while
                // others change the same three sections.
                if (Value(("s" + std::to_string(i % 3)).c_str(), key.c_str(), path) != key) ++failures;
            }
            if (scoped && profile::ScopeLeave() != 0) ++failures;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    ForgetCachedFiles();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(Value(("s" + std::to_string(i % 3)).c_str(), key.c_str(), path), key);
        }
}

}  // namespace
}  // namespace profile_test
