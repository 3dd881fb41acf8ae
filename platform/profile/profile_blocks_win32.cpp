#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/profile/profile_blocks.h"
#include "platform/windows_api.h"

namespace profile::detail {

namespace {

// Blocks from this size on are mapped on their own, by the heap as by this;
// smaller ones come from the heap, whose own reuse serves them.
constexpr size_t kLargeBytes = size_t{256} << 10;
constexpr size_t kGranularity = size_t{64} << 10;
// Freed large blocks kept for the next document: a catalogue of 100,000
// entries takes about 60 MB in all, the version cache keeps as much.
constexpr size_t kKeptBlockBytes = size_t{64} << 20;
constexpr size_t kKeptBlockCount = 8;

// Before every block, so that a block says how large it is and where it
// came from.
struct alignas(16) Header {
    size_t capacity;  // bytes after the header
    uint32_t mapped;  // 1: from VirtualAlloc
    uint32_t unused;
};

Header* HeaderOf(void* block) noexcept { return static_cast<Header*>(block) - 1; }
void* DataOf(Header* header) noexcept { return header + 1; }

class KeptBlocks {
public:
    static KeptBlocks& Instance() {
        static KeptBlocks* const kept = new KeptBlocks;  // never destroyed: used while the process ends
        return *kept;
    }

    // The smallest kept block of at least `capacity` bytes, or null.
    Header* Take(size_t capacity) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = count_;
        for (size_t i = 0; i < count_; ++i)
            if (blocks_[i]->capacity >= capacity && (best == count_ || blocks_[i]->capacity < blocks_[best]->capacity))
                best = i;
        if (best == count_) return nullptr;
        Header* taken = blocks_[best];
        bytes_ -= taken->capacity;
        blocks_[best] = blocks_[--count_];
        return taken;
    }

    // Keeps `block`, letting the oldest kept ones go to make room; false
    // when it alone is more than the budget.
    bool Keep(Header* block) noexcept {
        if (block->capacity > kKeptBlockBytes) return false;
        Header* released[kKeptBlockCount];
        size_t releasing = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (count_ > 0 && (count_ == kKeptBlockCount || bytes_ + block->capacity > kKeptBlockBytes)) {
                released[releasing++] = blocks_[0];
                bytes_ -= blocks_[0]->capacity;
                std::memmove(blocks_, blocks_ + 1, (count_ - 1) * sizeof blocks_[0]);
                --count_;
            }
            blocks_[count_++] = block;
            bytes_ += block->capacity;
        }
        for (size_t i = 0; i < releasing; ++i) VirtualFree(released[i], 0, MEM_RELEASE);
        return true;
    }

    void ReleaseAll() noexcept {
        Header* released[kKeptBlockCount];
        size_t count;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            count = count_;
            std::memcpy(released, blocks_, count * sizeof blocks_[0]);
            count_ = 0;
            bytes_ = 0;
        }
        for (size_t i = 0; i < count; ++i) VirtualFree(released[i], 0, MEM_RELEASE);
    }

private:
    std::mutex mutex_;
    Header* blocks_[kKeptBlockCount] = {};  // oldest first
    size_t count_ = 0;
    size_t bytes_ = 0;
};

Header* NewBlock(size_t bytes) noexcept {
    if (bytes > SIZE_MAX - sizeof(Header) - kGranularity) return nullptr;
    if (bytes + sizeof(Header) < kLargeBytes) {
        auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
        if (!header) return nullptr;
        header->capacity = bytes;
        header->mapped = 0;
        return header;
    }
    if (Header* kept = KeptBlocks::Instance().Take(bytes)) return kept;
    const size_t total = (sizeof(Header) + bytes + kGranularity - 1) / kGranularity * kGranularity;
    auto* header = static_cast<Header*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!header) return nullptr;
    header->capacity = total - sizeof(Header);
    header->mapped = 1;
    return header;
}

void Release(Header* header) noexcept {
    if (!header->mapped)
        std::free(header);
    else if (!KeptBlocks::Instance().Keep(header))
        VirtualFree(header, 0, MEM_RELEASE);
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
    Header* fresh = NewBlock(bytes);
    if (!fresh) return nullptr;
    std::memcpy(DataOf(fresh), block, keep < header->capacity ? keep : header->capacity);
    Release(header);
    return DataOf(fresh);
}

void FreeBlock(void* block) noexcept {
    if (block) Release(HeaderOf(block));
}

void ReleaseKeptBlocks() noexcept { KeptBlocks::Instance().ReleaseAll(); }

}  // namespace profile::detail
