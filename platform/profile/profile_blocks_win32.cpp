// Large blocks on Windows: mappings of their own, and the large blocks of a
// freed document kept, within a budget, for the next one. Windows' heap gives
// a large block's pages back to the system when it is freed, so every load of
// a large file would touch all of its memory anew: a fault a page, about 1 us
// under Wine, a tenth of a 10,000-entry load.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/profile/profile_blocks.h"
#include "platform/profile/profile_blocks_system.h"
#include "platform/windows_api.h"

namespace profile::detail {

namespace {

constexpr size_t kGranularity = size_t{64} << 10;
// Freed large blocks kept for the next document: a catalogue of 100,000
// entries takes about 60 MB in all, the version cache keeps as much.
constexpr size_t kKeptBlockBytes = size_t{64} << 20;
constexpr size_t kKeptBlockCount = 8;

struct Mapping {
    void* base;
    size_t bytes;
};

class KeptBlocks {
public:
    static KeptBlocks& Instance() {
        static KeptBlocks* const kept = new KeptBlocks;  // never destroyed: used while the process ends
        return *kept;
    }

    // The smallest kept block of at least `bytes`, or one with a null base.
    Mapping Take(size_t bytes) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = count_;
        for (size_t i = 0; i < count_; ++i)
            if (blocks_[i].bytes >= bytes && (best == count_ || blocks_[i].bytes < blocks_[best].bytes)) best = i;
        if (best == count_) return Mapping{nullptr, 0};
        const Mapping taken = blocks_[best];
        bytes_ -= taken.bytes;
        blocks_[best] = blocks_[--count_];
        return taken;
    }

    // Keeps `block`, letting the oldest kept ones go to make room; false
    // when it alone is more than the budget.
    bool Keep(Mapping block) noexcept {
        if (block.bytes > kKeptBlockBytes) return false;
        Mapping released[kKeptBlockCount];
        size_t releasing = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (count_ > 0 && (count_ == kKeptBlockCount || bytes_ + block.bytes > kKeptBlockBytes)) {
                released[releasing++] = blocks_[0];
                bytes_ -= blocks_[0].bytes;
                std::memmove(blocks_, blocks_ + 1, (count_ - 1) * sizeof blocks_[0]);
                --count_;
            }
            blocks_[count_++] = block;
            bytes_ += block.bytes;
        }
        for (size_t i = 0; i < releasing; ++i) VirtualFree(released[i].base, 0, MEM_RELEASE);
        return true;
    }

    void ReleaseAll() noexcept {
        Mapping released[kKeptBlockCount];
        size_t count;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            count = count_;
            std::memcpy(released, blocks_, count * sizeof blocks_[0]);
            count_ = 0;
            bytes_ = 0;
        }
        for (size_t i = 0; i < count; ++i) VirtualFree(released[i].base, 0, MEM_RELEASE);
    }

private:
    std::mutex mutex_;
    Mapping blocks_[kKeptBlockCount] = {};  // oldest first
    size_t count_ = 0;
    size_t bytes_ = 0;
};

}  // namespace

// Blocks from this size on are mapped on their own, by the heap as by this.
const size_t kLargeBlockBytes = size_t{256} << 10;

void* MapLargeBlock(size_t bytes, size_t& mapped) noexcept {
    if (bytes > SIZE_MAX - kGranularity) return nullptr;
    const Mapping kept = KeptBlocks::Instance().Take(bytes);
    if (kept.base) {
        mapped = kept.bytes;
        return kept.base;
    }
    const size_t total = (bytes + kGranularity - 1) / kGranularity * kGranularity;
    void* base = VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!base) return nullptr;
    mapped = total;
    return base;
}

void UnmapLargeBlock(void* base, size_t mapped, bool moved) noexcept {
    if (moved || !KeptBlocks::Instance().Keep(Mapping{base, mapped})) VirtualFree(base, 0, MEM_RELEASE);
}

void* GrowLargeBlock(void*, size_t, size_t, size_t&) noexcept { return nullptr; }

void ReleaseKeptBlocks() noexcept { KeptBlocks::Instance().ReleaseAll(); }

}  // namespace profile::detail
