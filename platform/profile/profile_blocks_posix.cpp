#include <cstdlib>

#include "platform/profile/profile_blocks.h"

namespace profile::detail {

void* ResizeBlock(void* block, size_t, size_t bytes) noexcept { return std::realloc(block, bytes ? bytes : 1); }

void FreeBlock(void* block) noexcept { std::free(block); }

void ReleaseKeptBlocks() noexcept {}

}  // namespace profile::detail
