#include "support/parallel_blocks.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "platform/pooled_work.h"

namespace comobjs {
namespace {

// Shared by the caller and the threads it starts, which may still be on
// their way out when the caller returns: the last one to let go frees it.
struct Blocks {
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};  // blocks finished
    std::atomic<unsigned> holders{1};
    size_t count = 0;
    size_t block = 1;
    size_t blocks = 0;
    BlockWork work = nullptr;
    void* context = nullptr;
    size_t worthFrom = 0;  // the least that is left when a thread is asked for
    unsigned more = 0;     // threads still to ask for

    void Release() noexcept {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    void Take() noexcept {
        for (;;) {
            const size_t begin = next.fetch_add(block, std::memory_order_relaxed);
            if (begin >= count) return;
            work(context, begin, std::min(count, begin + block));
            done.fetch_add(1, std::memory_order_release);
        }
    }
    // Each thread asks for the next before it takes blocks: a thread the
    // pool has to make blocks the asker for a while, and this way those
    // waits fall on different threads instead of all on the caller's.
    void StartNext() noexcept;
};

void Helper(void* context) noexcept {
    Blocks& blocks = *static_cast<Blocks*>(context);
    blocks.StartNext();
    blocks.Take();
    blocks.Release();
}

void Blocks::StartNext() noexcept {
    // Only one thread is ever asking, so `more` is not shared. A thread
    // asked for when little is left would begin after the others have done
    // it, and its asker would have lost the time the asking took.
    const size_t taken = next.load(std::memory_order_relaxed);
    if (more == 0 || taken >= count || count - taken < worthFrom) return;
    --more;
    holders.fetch_add(1, std::memory_order_relaxed);
    if (!platform::SubmitPooledWork(Helper, this)) {
        holders.fetch_sub(1, std::memory_order_relaxed);
        more = 0;
    }
}

}  // namespace

void RunInBlocks(size_t count, size_t block, unsigned helpers, size_t worthFrom, BlockWork work,
                 void* context) noexcept {
    block = std::max<size_t>(block, 1);
    Blocks* blocks = helpers > 0 ? new (std::nothrow) Blocks : nullptr;
    if (!blocks) {
        for (size_t begin = 0; begin < count; begin += block) work(context, begin, std::min(count, begin + block));
        return;
    }
    blocks->count = count;
    blocks->block = block;
    blocks->blocks = (count + block - 1) / block;
    blocks->work = work;
    blocks->context = context;
    blocks->worthFrom = worthFrom;
    blocks->more = helpers;
    blocks->StartNext();
    blocks->Take();
    // The blocks still being worked on are the last few: at most one per
    // thread, a fraction of a millisecond.
    while (blocks->done.load(std::memory_order_acquire) < blocks->blocks) std::this_thread::yield();
    blocks->Release();
}

unsigned SpareCores(unsigned most) noexcept {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(most, cores - 1) : 0;
}

}  // namespace comobjs
