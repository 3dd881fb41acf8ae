#include "support/parallel_blocks.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace comobjs {
namespace {

constexpr unsigned kMostThreads = 8;

struct Blocks {
    std::atomic<size_t> next{0};
    size_t count;
    size_t block;
    BlockWork work;
    void* context;
    // Thread k + 1, started by thread k (the caller being thread 0).
    std::thread started[kMostThreads];

    bool Left() const noexcept { return next.load(std::memory_order_relaxed) < count; }
    void Take() noexcept {
        for (;;) {
            const size_t begin = next.fetch_add(block, std::memory_order_relaxed);
            if (begin >= count) return;
            work(context, begin, std::min(count, begin + block));
        }
    }
};

// Each thread starts the next before it takes blocks: starting a thread
// blocks its starter for a while (under Wine a good part of a millisecond),
// so the starts run one after the other on different threads instead of all
// on the caller's. The caller ends them all, so that they end at once.
void Run(Blocks& blocks, unsigned self, unsigned more) noexcept {
    if (more > 0 && blocks.Left()) {
        try {
            blocks.started[self] = std::thread(Run, std::ref(blocks), self + 1, more - 1);
        } catch (...) {
            // No thread: the ones running do the rest.
        }
    }
    blocks.Take();
}

}  // namespace

void RunInBlocks(size_t count, size_t block, unsigned helpers, BlockWork work, void* context) noexcept {
    Blocks blocks;
    blocks.count = count;
    blocks.block = std::max<size_t>(block, 1);
    blocks.work = work;
    blocks.context = context;
    Run(blocks, 0, std::min(helpers, kMostThreads));
    // Thread k + 1 was stored by thread k, which has ended when its turn comes.
    for (std::thread& thread : blocks.started) {
        if (!thread.joinable()) break;
        thread.join();
    }
}

unsigned SpareCores(unsigned most) noexcept {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(most, cores - 1) : 0;
}

}  // namespace comobjs
