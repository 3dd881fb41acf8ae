// Which outermost ProfileScope the calling thread is in, for caches that may
// trust what they checked on disk for as long as that scope lasts, as the
// profile engine trusts the files it read in it.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {
namespace scope_serial_detail {

inline std::atomic<uint64_t> g_lastSerial{0};
inline thread_local uint64_t t_serial = 0;
inline thread_local unsigned t_depth = 0;

}  // namespace scope_serial_detail

// 0 outside every scope; inside, a number that no other scope of the
// process, on any thread, had or will have.
inline uint64_t ProfileScopeSerial() noexcept { return scope_serial_detail::t_serial; }

// The scope's two ends, called by ProfileScope.
inline void ProfileScopeSerialEnter() noexcept {
    using namespace scope_serial_detail;
    if (t_depth++ == 0) t_serial = g_lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}
inline void ProfileScopeSerialLeave() noexcept {
    using namespace scope_serial_detail;
    if (t_depth != 0 && --t_depth == 0) t_serial = 0;
}

}  // namespace platform
