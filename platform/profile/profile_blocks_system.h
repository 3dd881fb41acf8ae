// Where the engine's large blocks come from on each system
// (profile_blocks_posix.cpp, profile_blocks_win32.cpp); the blocks
// themselves, small and large, are profile_blocks.cpp's.
#pragma once

#include <cstddef>

namespace profile::detail {

// Blocks of this many bytes or more (their header included) are mappings of
// their own; smaller ones come from the C library's heap.
extern const size_t kLargeBlockBytes;

// A mapping of at least `bytes`, its size in `mapped`; null when there is no
// memory or `bytes` cannot be mapped.
void* MapLargeBlock(size_t bytes, size_t& mapped) noexcept;
// Gives a mapping of MapLargeBlock or GrowLargeBlock back. A freed
// document's may be kept for the next document; one let go because its
// content moved to a larger one (`moved`) is given back at once, since the
// block it grew into holds that room now.
void UnmapLargeBlock(void* base, size_t mapped, bool moved) noexcept;
// The mapping at `base` grown to at least `bytes` with its content, by
// moving its pages; its new size in `grown`. Null where the system does not
// do that (the caller maps anew and copies) or has no memory (the mapping
// is then as it was).
void* GrowLargeBlock(void* base, size_t mapped, size_t bytes, size_t& grown) noexcept;

}  // namespace profile::detail
