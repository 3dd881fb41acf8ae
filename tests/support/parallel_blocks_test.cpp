// Work shared out in blocks between the calling thread and the system's
// pool: every element once, threads only where there is a pool and enough
// left to do, and a module kept while its pooled work still runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/pooled_work.h"
#include "support/parallel_blocks.h"
#include "tests/support/temp_folder.h"

namespace {

using comobjs::RunInBlocks;

struct Marks {
    explicit Marks(size_t count) : seen(new std::atomic<int>[count]()) {}
    std::unique_ptr<std::atomic<int>[]> seen;
    size_t block = 1;
    std::atomic<bool> oversized{false};
    std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::set<std::thread::id> threads;
    // The caller's first block waits (at most ten seconds) until another
    // thread has taken a block: then a pool that gives threads shows it.
    bool waitForHelper = false;
    std::atomic<bool> helperSeen{false};
    std::atomic<bool> callerWaited{false};
};

void Mark(void* context, size_t begin, size_t end) noexcept {
    Marks& marks = *static_cast<Marks*>(context);
    if (end <= begin || end - begin > marks.block) marks.oversized = true;
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> hold(marks.lock);
        marks.threads.insert(self);
    }
    if (self != marks.caller) marks.helperSeen = true;
    if (self == marks.caller && marks.waitForHelper && !marks.callerWaited.exchange(true)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!marks.helperSeen && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (size_t i = begin; i < end; ++i) marks.seen[i].fetch_add(1);
}

// Whether the system's pool runs work on this platform: a piece of work
// handed to it runs within a few seconds.
bool PoolRunsWork() {
    static std::atomic<bool> ran{false};
    if (!platform::SubmitPooledWork([](void*) noexcept { ran = true; }, nullptr)) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ran;
}

TEST(ParallelBlocks, EveryElementIsWorkedOnOnceInBlocksOfAtMostTheGivenSize) {
    struct Case {
        size_t count, block;
        unsigned helpers;
        size_t worthFrom;
    };
    const Case cases[] = {
        {0, 256, 3, 0},    {1, 256, 3, 0},      {255, 256, 3, 0}, {256, 256, 3, 0}, {257, 256, 3, 0},
        {10000, 7, 3, 0},  {100000, 256, 3, 0}, {5000, 256, 0, 0}, {5000, 0, 2, 0},  {9000, 256, 3, 3072},
    };
    for (const Case& c : cases) {
        Marks marks(c.count);
        marks.block = c.block == 0 ? 1 : c.block;
        RunInBlocks(c.count, c.block, c.helpers, c.worthFrom, Mark, &marks);
        // Every block was done when the call returned: nothing is left to
        // be marked after it.
        size_t wrong = 0;
        for (size_t i = 0; i < c.count; ++i) wrong += marks.seen[i].load() != 1;
        EXPECT_EQ(0u, wrong) << c.count << " elements in blocks of " << c.block;
        EXPECT_FALSE(marks.oversized) << c.count << " elements in blocks of " << c.block;
    }
}

TEST(ParallelBlocks, PoolThreadsTakeBlocksExactlyWhereThereIsAPool) {
    const bool pool = PoolRunsWork();
    Marks marks(64);
    marks.waitForHelper = pool;
    RunInBlocks(64, 1, 3, 0, Mark, &marks);
    // (A pool thread kept from before may take every block while the caller
    // is still asking for the next one: the caller need not take any.)
    EXPECT_EQ(pool, marks.helperSeen.load());
}

TEST(ParallelBlocks, NoThreadIsAskedForWhenLessThanWorthItIsLeft) {
    Marks marks(512);
    RunInBlocks(512, 1, 3, 513, Mark, &marks);
    EXPECT_FALSE(marks.helperSeen);
    EXPECT_EQ(1u, marks.threads.size());
}

using StartFn = BOOL (*)();

// The pool holds the module a piece of work runs in until the work has
// returned: freeing the module meanwhile neither unloads it under the work
// nor keeps it loaded after.
TEST(PooledWork, TheModuleStaysLoadedUntilItsWorkHasReturned) {
#ifndef POOLED_WORK_PROBE
    GTEST_SKIP() << "the stand-in has no pool: its callers do all the work themselves";
#else
    comobjs_test::TempFolder folder;
    const std::string copy = folder.Path("held-" + std::filesystem::path(POOLED_WORK_PROBE).filename().string());
    std::filesystem::copy_file(POOLED_WORK_PROBE, copy);
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    auto start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(module, "StartSlowPooledWork")));
    ASSERT_TRUE(start);
    ASSERT_TRUE(start());
    ASSERT_TRUE(FreeLibrary(module));
    const std::string name = std::filesystem::path(copy).filename().string();
    EXPECT_NE(nullptr, GetModuleHandleA(name.c_str())) << "unloaded while its work still runs";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetModuleHandleA(name.c_str()) && std::chrono::steady_clock::now() < until) Sleep(10);
    EXPECT_EQ(nullptr, GetModuleHandleA(name.c_str())) << "still loaded after its work returned";
#endif
}

}  // namespace
