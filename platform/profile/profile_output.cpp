/*
 * Shapes answers for a caller's raw buffer or integer: the copy functions cut to the given size
 * and keep the result terminated, and the others narrow a default string or read a number. They
 * share no state and report no errors; a null buffer or size 0 gives 0 with nothing written.
 */
#include "platform/profile/profile_output.h"

#include <cstring>

#include "platform/profile/profile_text.h"
#include "platform/windows_api.h"

namespace profile::detail {

uint32_t CopyText(std::string_view text, char* buf, uint32_t size) noexcept {
    if (size == 0 || !buf) return 0;
    const size_t n = text.size() < size ? text.size() : size - 1;
    if (n > 0) std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

uint32_t CopyList(const std::vector<std::string>& names, char* buf, uint32_t size) noexcept {
    if (size == 0 || !buf) return 0;
    size_t total = 0;
    for (const std::string& name : names) total += name.size() + 1;
    // The list with its final NUL must leave a byte over; one that fills the
    // buffer exactly counts as cut.
    if (total + 1 < size) {
        char* p = buf;
        for (const std::string& name : names) {
            if (!name.empty()) std::memcpy(p, name.data(), name.size());
            p += name.size();
            *p++ = '\0';
        }
        *p = '\0';
        return static_cast<uint32_t>(total);
    }
    // One byte cannot hold the two closing NULs, and size - 2 would wrap around.
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    // For "ab" and "cd" total is 6: size 8 holds the list whole and returns 6, while size 7 leaves
    // room for 5 bytes (a, b, NUL, c, d) before the two NULs.
    const size_t room = size - 2;
    size_t used = 0;
    for (const std::string& name : names) {
        if (used == room) break;
        const size_t take = name.size() < room - used ? name.size() : room - used;
        if (take > 0) std::memcpy(buf + used, name.data(), take);
        used += take;
        if (used < room) buf[used++] = '\0';
    }
    buf[room] = '\0';
    buf[room + 1] = '\0';
    return static_cast<uint32_t>(room);
}

std::string_view PrepareDefault(const char* def, bool forValue) noexcept {
    if (!def) return {};
    // Spaces go first, as one after the closing quote would hide the pair; spaces inside the
    // quotes stay. The result points into def, so it must not outlive it.
    return StripOuterQuotes(forValue ? TrimTrailingSpaces(def) : std::string_view(def));
}

uint32_t ParseProfileInt(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // Negation wraps as well: "-12" gives 4294967284, the same bits as a signed -12.
    return negative ? 0u - value : value;
}

}  // namespace profile::detail
