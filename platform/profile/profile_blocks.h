// The memory of the engine's arrays (a file's text, its line and section
// records): where it comes from differs by platform.
//
// Windows' heap gives a large block's pages back to the system when it is
// freed, so every load of a large file would touch all of its memory anew: a
// fault a page, about 1 us under Wine, a tenth of a 10,000-entry load. There
// the large blocks of a freed document are kept, within a budget, for the
// next document. Elsewhere the C library's allocator keeps freed memory
// itself; there large blocks are mapped on their own, for huge pages where
// the system has them, and grow by moving their pages.
#pragma once

#include <cstddef>

namespace profile::detail {

// A block of at least `bytes` in place of `block` (null: none yet), holding
// its first `keep` bytes; null, with `block` left as it was, when there is
// no memory.
void* ResizeBlock(void* block, size_t keep, size_t bytes) noexcept;
void FreeBlock(void* block) noexcept;
// Gives the kept blocks back to the system (the engine's flush, which lets
// go of its parsed copies too).
void ReleaseKeptBlocks() noexcept;

}  // namespace profile::detail
