// The engine's blocks: a header before every block says how large it is and
// whether it is a mapping of its own (profile_blocks_system.h) or the heap's.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/profile/profile_blocks.h"
#include "platform/profile/profile_blocks_system.h"

namespace profile::detail {

namespace {

// The alignment pads the header to a multiple of 16 bytes, so the data after it stays 16-byte
// aligned when the block is.
struct alignas(16) Header {
    size_t capacity;  // bytes after the header
    size_t mapped;    // bytes of the mapping; 0: from malloc
};

Header* HeaderOf(void* block) noexcept { return static_cast<Header*>(block) - 1; }
void* DataOf(Header* header) noexcept { return header + 1; }

// Counts the header in: with a 4 MB limit and a 16-byte header, 4194288 bytes is already large.
bool IsLarge(size_t bytes) noexcept { return bytes >= kLargeBlockBytes - sizeof(Header); }

Header* NewBlock(size_t bytes) noexcept {
    // Keeps sizeof(Header) + bytes from wrapping round.
    if (bytes > SIZE_MAX / 2) return nullptr;
    if (!IsLarge(bytes)) {
        auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
        if (!header) return nullptr;
        header->capacity = bytes;
        header->mapped = 0;
        return header;
    }
    size_t mapped = 0;
    auto* header = static_cast<Header*>(MapLargeBlock(sizeof(Header) + bytes, mapped));
    if (!header) return nullptr;
    // The rounded-up room counts as capacity: 5 MB asked for in 2 MB steps gives 6 MB less the
    // header, so later growth within it returns early.
    header->capacity = mapped - sizeof(Header);
    header->mapped = mapped;
    return header;
}

void Release(Header* header, bool moved) noexcept {
    if (header->mapped)
        UnmapLargeBlock(header, header->mapped, moved);
    else
        std::free(header);
}

}  // namespace

void* ResizeBlock(void* block, size_t keep, size_t bytes) noexcept {
    if (!block) {
        Header* fresh = NewBlock(bytes);
        return fresh ? DataOf(fresh) : nullptr;
    }
    Header* header = HeaderOf(block);
    if (bytes <= header->capacity) return block;
    if (bytes > SIZE_MAX / 2) return nullptr;
    // Only a heap block that stays small may go to realloc, which leaves the old block valid when
    // it fails.
    if (!header->mapped && !IsLarge(bytes)) {
        auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + bytes));
        if (!moved) return nullptr;
        moved->capacity = bytes;
        return DataOf(moved);
    }
    if (header->mapped) {
        size_t grown = 0;
        // On null the old mapping is intact, so the code falls through to a new block and a copy.
        if (auto* moved = static_cast<Header*>(GrowLargeBlock(header, header->mapped, sizeof(Header) + bytes, grown))) {
            moved->capacity = grown - sizeof(Header);
            moved->mapped = grown;
            return DataOf(moved);
        }
    }
    Header* fresh = NewBlock(bytes);
    if (!fresh) return nullptr;
    // Capped at the old capacity, so the copy cannot read past the old block.
    std::memcpy(DataOf(fresh), block, keep < header->capacity ? keep : header->capacity);
    Release(header, true);
    return DataOf(fresh);
}

void FreeBlock(void* block) noexcept {
    if (block) Release(HeaderOf(block), false);
}

}  // namespace profile::detail
