// BSTR: a 4-byte length prefix holding the length in bytes, then the data,
// then always two NUL bytes, so that the text is NUL-terminated whatever its
// byte length. The BSTR points at the data, just after the prefix.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/windows_api.h"

namespace {

std::atomic<LONG> g_live{0};

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kTerminator = 2;
// Lengths beyond this cannot be stored in the 32-bit prefix with room to spare.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - kPrefix; }

// A new string of `bytes` bytes copied from `data` (zero-filled when null).
BSTR Allocate(const void* data, UINT bytes) {
    if (bytes > kMaxBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + kTerminator));
    if (!block) return nullptr;
    uint32_t prefix = bytes;
    std::memcpy(block, &prefix, kPrefix);
    if (data) {
        std::memcpy(block + kPrefix, data, bytes);
    } else {
        std::memset(block + kPrefix, 0, bytes);
    }
    block[kPrefix + bytes] = 0;
    block[kPrefix + bytes + 1] = 0;
    g_live.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

UINT WideLength(const OLECHAR* psz) {
    size_t n = 0;
    while (psz[n]) ++n;
    return n > kMaxBytes / 2 ? kMaxBytes : static_cast<UINT>(n);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    UINT cch = WideLength(psz);
    if (cch > kMaxBytes / 2) return nullptr;
    return Allocate(psz, cch * 2);
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    if (cch > kMaxBytes / 2) return nullptr;
    return Allocate(pch, cch * 2);
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return Allocate(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    if (!psz) {
        // Windows gives a null string here.
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    // The source may lie inside the old string: copy before freeing.
    BSTR fresh = SysAllocString(psz);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr || len > kMaxBytes / 2) return FALSE;
    BSTR fresh = Allocate(nullptr, len * 2);
    if (!fresh) return FALSE;
    if (psz) {
        std::memcpy(fresh, psz, size_t(len) * 2);
    } else if (*pbstr) {
        // Without a source the old contents are kept, as far as they reach.
        UINT keep = SysStringLen(*pbstr);
        std::memcpy(fresh, *pbstr, size_t(keep < len ? keep : len) * 2);
    }
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t prefix;
    std::memcpy(&prefix, BlockOf(bstr), kPrefix);
    return prefix;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / 2; }

void SysFreeString(BSTR bstr) {
    if (!bstr) return;
    std::free(BlockOf(bstr));
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

LONG PlatformBstrLiveCount() { return g_live.load(std::memory_order_relaxed); }
