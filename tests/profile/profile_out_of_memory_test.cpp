// A scope whose write runs out of memory half-way loses none of its other
// writes in silence: the file keeps its old content and the scope's close
// reports the failure. Allocations are made to fail by replacing the global
// operator new, which is why this test is a program of its own.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/profile/profile_engine.h"
#include "tests/profile/profile_test_support.h"

namespace {
std::atomic<bool> g_failAllocations{false};
}  // namespace

// Every form, so that all of them allocate and free alike.
namespace {
void* Allocate(std::size_t size) noexcept {
    return g_failAllocations.load(std::memory_order_relaxed) ? nullptr : std::malloc(size ? size : 1);
}
void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace profile_test {
namespace {

// Allocations fail while one of these lives.
class NoMemory {
public:
    NoMemory() noexcept { g_failAllocations = true; }
    ~NoMemory() { g_failAllocations = false; }
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
};

// Whether allocations reach the operator new above; under valgrind, which
// puts its own in place, they do not, and these tests have nothing to show.
bool AllocationsCanFail() {
    void* p;
    {
        const NoMemory noMemory;
        p = ::operator new(16, std::nothrow);
    }
    ::operator delete(p);
    return p == nullptr;
}

constexpr const char* kLongName = "AKeyWithANameTooLongToBeHeldInline";

TEST(ScopeOutOfMemory, AWriteCutShortFailsTheFileAndKeepsItsOldContent) {
    if (!AllocationsCanFail()) GTEST_SKIP() << "allocations do not reach this program's operator new (valgrind?)";
    TestFolder folder;
    const std::string before = std::string("[top]\r\n") + kLongName + "=old\r\n";
    const std::string file = folder.Write("catalogue.ini", before);
    const char* const keys[] = {"ID", "Name"};
    const char* const values[] = {"1", "first"};

    profile::ScopeEnter();
    uint32_t error = 0;
    ASSERT_TRUE(profile::WriteKeys("e", keys, values, 2, file.c_str(), &error)) << error;
    ASSERT_TRUE(Write("top", "k", "v", file));
    bool written;
    {
        // Changing the long-named key copies its name first.
        const NoMemory noMemory;
        written = profile::WriteString("top", kLongName, "new", file.c_str(), &error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    // The scope's writes before it are gone with the copy they were in, so
    // the file takes no more writes from this scope ...
    EXPECT_FALSE(Write("f", "a", "1", file, &error));
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_FALSE(profile::WriteKeys("g", keys, values, 2, file.c_str(), &error));
    // ... and its close says so, leaving the file as it was.
    EXPECT_EQ(profile::ScopeLeave(), static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(ReadBytes(file), before);

    // The next scope starts afresh.
    profile::ScopeEnter();
    EXPECT_TRUE(Write("f", "a", "1", file));
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(file), before + "[f]\r\na=1\r\n");
}

TEST(ScopeOutOfMemory, AWriteThatFailsBeforeTouchingTheCopyKeepsTheScopesOtherWrites) {
    if (!AllocationsCanFail()) GTEST_SKIP() << "allocations do not reach this program's operator new (valgrind?)";
    TestFolder folder;
    const std::string file = folder.Write("catalogue.ini", "[top]\r\nk=v\r\n");
    profile::ScopeEnter();
    ASSERT_TRUE(Write("top", "k", "w", file));
    uint32_t error = 0;
    const std::string other = folder.Path("other.ini");
    bool written;
    {
        // A file the scope has not used yet needs room for its entry first.
        const NoMemory noMemory;
        written = profile::WriteString("top", "k", "x", other.c_str(), &error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(Write("top", "a", "1", file));
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(file), "[top]\r\nk=w\r\na=1\r\n");
}

}  // namespace
}  // namespace profile_test
