// The memory of the engine's arrays: a block grown keeps what it held, from
// a few bytes to blocks mapped on their own, and blocks freed and handed out
// again are never handed out twice (on Windows a freed document's large
// blocks are kept for the next document, until the engine's flush).
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/profile/profile_blocks.h"
#include "platform/profile/profile_buffer.h"

namespace profile_test {
namespace {

using profile::detail::FreeBlock;
using profile::detail::GrowArray;
using profile::detail::ResizeBlock;

unsigned char PatternAt(size_t i, unsigned seed) { return static_cast<unsigned char>((i * 131 + seed) >> 3); }

void Fill(void* block, size_t from, size_t to, unsigned seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (size_t i = from; i < to; ++i) bytes[i] = PatternAt(i, seed);
}

// The first index in [from, to) that does not hold the pattern, or `to`.
size_t FirstChanged(const void* block, size_t from, size_t to, unsigned seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != PatternAt(i, seed)) return i;
    return to;
}

TEST(ProfileBlocks, GrowingKeepsWhatTheBlockHeld) {
    // Small to small, small to large, large within its room, large to
    // larger (twice, past the sizes where blocks are mapped on their own);
    // each step fills the new room, and all of it is checked.
    const size_t steps[] = {1,       40,      4000,    200000,   300000,        300001,
                            1 << 20, 5 << 20, (5 << 20) + 7, 9 << 20, (20 << 20) + 3};
    void* block = nullptr;
    size_t held = 0;
    for (const size_t bytes : steps) {
        void* grown = ResizeBlock(block, held, bytes);
        ASSERT_NE(grown, nullptr) << bytes;
        EXPECT_EQ(FirstChanged(grown, 0, held, 7), held) << "grown to " << bytes;
        Fill(grown, held, bytes, 7);
        block = grown;
        held = bytes;
    }
    FreeBlock(block);
    FreeBlock(nullptr);
}

TEST(ProfileBlocks, FreedBlocksAreHandedOutOnceEach) {
    // More large blocks than are kept, freed and taken again in rounds, of
    // sizes that fit into one another: each must hold its own pattern.
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> blocks;
        std::vector<size_t> sizes;
        for (unsigned i = 0; i < 12; ++i) {
            const size_t bytes = (size_t{1} << 20) + (i % 4) * 100000 + round * 4096;
            void* block = ResizeBlock(nullptr, 0, bytes);
            ASSERT_NE(block, nullptr);
            Fill(block, 0, bytes, i);
            blocks.push_back(block);
            sizes.push_back(bytes);
        }
        for (unsigned i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(FirstChanged(blocks[i], 0, sizes[i], i), sizes[i]) << "block " << i << " of round " << round;
        for (void* block : blocks) FreeBlock(block);
        if (round == 1) profile::detail::ReleaseKeptBlocks();  // the engine's flush
    }
}

#ifdef _WIN32
// Only a freed document's large blocks are kept for the next one. The room a
// block leaves when it grows into a new place goes back to the system at
// once: kept, it split the address space a 32-bit process saving a very
// large catalogue needed whole (a million entries failed for want of 256 MB
// in one piece).
TEST(ProfileBlocks, ABlockThatGrowsIntoANewPlaceGivesItsOldRoomBack) {
    void* block = ResizeBlock(nullptr, 0, size_t{1} << 20);
    ASSERT_NE(block, nullptr);
    void* const first = block;
    for (size_t bytes = size_t{2} << 20; block == first && bytes <= (size_t{64} << 20); bytes *= 2) {
        block = ResizeBlock(block, bytes / 2, bytes);
        ASSERT_NE(block, nullptr) << bytes;
    }
    ASSERT_NE(block, first) << "never moved";
    MEMORY_BASIC_INFORMATION region;
    ASSERT_EQ(sizeof region, VirtualQuery(first, &region, sizeof region));
    EXPECT_EQ(static_cast<DWORD>(MEM_FREE), region.State);
    FreeBlock(block);
    profile::detail::ReleaseKeptBlocks();
}
#endif

TEST(ProfileBlocks, ArraysCopiedAndMovedKeepTheirValues) {
    GrowArray<uint64_t> a;
    for (uint64_t i = 0; i < 100000; ++i) a.push_back(i * 3);
    GrowArray<uint64_t> copy(a);
    GrowArray<uint64_t> moved(std::move(a));
    a = copy;  // a large block for the moved-from array again
    ASSERT_EQ(copy.size(), 100000u);
    ASSERT_EQ(moved.size(), 100000u);
    ASSERT_EQ(a.size(), 100000u);
    for (uint64_t i = 0; i < 100000; ++i) {
        ASSERT_EQ(copy[i], i * 3);
        ASSERT_EQ(moved[i], i * 3);
        ASSERT_EQ(a[i], i * 3);
    }
}

}  // namespace
}  // namespace profile_test
