#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/profile/profile_blocks.h"

namespace profile::detail {

namespace {

// Blocks from this size on are mapped on their own, 2 MB aligned and marked
// for huge pages: a large file's text and records are then faulted in 2 MB at
// a time instead of 4 KB, where the system allows it (a load of a million
// entries took a third less time). Smaller ones come from the C library's
// heap, which keeps freed memory itself.
constexpr size_t kLargeBytes = size_t{4} << 20;
constexpr size_t kHuge = size_t{2} << 20;

struct alignas(16) Header {
    size_t capacity;  // bytes after the header
    size_t mapped;    // bytes of the mapping; 0: from malloc
};

Header* HeaderOf(void* block) noexcept { return static_cast<Header*>(block) - 1; }
void* DataOf(Header* header) noexcept { return header + 1; }

Header* NewBlock(size_t bytes) noexcept {
    if (bytes > SIZE_MAX - sizeof(Header) - 2 * kHuge) return nullptr;
    if (bytes + sizeof(Header) < kLargeBytes) {
        auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
        if (!header) return nullptr;
        header->capacity = bytes;
        header->mapped = 0;
        return header;
    }
    const size_t total = (sizeof(Header) + bytes + kHuge - 1) / kHuge * kHuge;
    // Room for the alignment, whose excess is given back at once.
    void* raw = mmap(nullptr, total + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + total + kHuge;
    if (end > aligned + total) munmap(reinterpret_cast<void*>(aligned + total), end - (aligned + total));
    madvise(reinterpret_cast<void*>(aligned), total, MADV_HUGEPAGE);
    auto* header = reinterpret_cast<Header*>(aligned);
    header->capacity = total - sizeof(Header);
    header->mapped = total;
    return header;
}

void Release(Header* header) noexcept {
    if (!header->mapped)
        std::free(header);
    else
        munmap(header, header->mapped);
}

}  // namespace

void* ResizeBlock(void* block, size_t keep, size_t bytes) noexcept {
    if (!block) {
        Header* fresh = NewBlock(bytes);
        return fresh ? DataOf(fresh) : nullptr;
    }
    Header* header = HeaderOf(block);
    if (bytes <= header->capacity) return block;
    if (!header->mapped && bytes + sizeof(Header) < kLargeBytes) {
        auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + bytes));
        if (!moved) return nullptr;
        moved->capacity = bytes;
        return DataOf(moved);
    }
    if (header->mapped) {
        // The pages move to the larger mapping; nothing is copied.
        if (bytes > SIZE_MAX - sizeof(Header) - kHuge) return nullptr;
        const size_t total = (sizeof(Header) + bytes + kHuge - 1) / kHuge * kHuge;
        void* moved = mremap(header, header->mapped, total, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) return nullptr;
        madvise(moved, total, MADV_HUGEPAGE);
        header = static_cast<Header*>(moved);
        header->capacity = total - sizeof(Header);
        header->mapped = total;
        return DataOf(header);
    }
    Header* fresh = NewBlock(bytes);
    if (!fresh) return nullptr;
    std::memcpy(DataOf(fresh), block, keep < header->capacity ? keep : header->capacity);
    Release(header);
    return DataOf(fresh);
}

void FreeBlock(void* block) noexcept {
    if (block) Release(HeaderOf(block));
}

void ReleaseKeptBlocks() noexcept {}

}  // namespace profile::detail
