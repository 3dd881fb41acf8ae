// Work over a range split into blocks, shared by the calling thread and a
// few threads more, for work that is long, independent per element and
// touches no COM object (the system's sort keys of many names).
#pragma once

#include <cstddef>

namespace comobjs {

// Runs work(context, begin, end) over [0, count) in blocks of `block`, on
// the calling thread and up to `helpers` threads more of the system's pool,
// each asked for only while `worthFrom` elements or more are still to be
// taken. Each takes the next block as it comes free, so that a thread that
// starts late takes less. Returns once every block is done; a pool thread
// may then still be on its way out, and touches neither `work` nor
// `context` again. Where the pool gives no thread, the calling thread does
// all of it. `work` must not throw.
using BlockWork = void (*)(void* context, size_t begin, size_t end) noexcept;
void RunInBlocks(size_t count, size_t block, unsigned helpers, size_t worthFrom, BlockWork work,
                 void* context) noexcept;

// The threads more worth starting on this machine, at most `most`.
unsigned SpareCores(unsigned most) noexcept;

}  // namespace comobjs
