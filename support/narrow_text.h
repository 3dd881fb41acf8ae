// Conversion between the objects' wide texts and the narrow text of INI
// files, section names and error descriptions. One code page for all of it:
// the thread's ANSI code page (Windows-1252 on the stand-in run time).
//
// Every ANSI code page maps ASCII to itself, and its multibyte characters
// start with a byte of 0x80 or more, so the ASCII before a text's first other
// character converts on its own, straight into the destination; only the rest
// goes through the code page.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/windows_api.h"

namespace comobjs {

// Narrow form of `count` wide characters; characters without a narrow form become '?'.
std::string ToNarrow(const OLECHAR* text, size_t count);
// The same into `out`, whose storage is used again.
void ToNarrow(const OLECHAR* text, size_t count, std::string& out);
// Narrow form of a BSTR, whole (embedded NULs included); a null BSTR gives "".
std::string ToNarrow(BSTR text);
// Wide form of narrow text as a new BSTR; nullptr only when allocation fails.
BSTR ToWideBstr(const char* text, size_t count);
inline BSTR ToWideBstr(const std::string& text) { return ToWideBstr(text.data(), text.size()); }
std::u16string ToWide(const char* text, size_t count);

namespace narrow_detail {

constexpr size_t kBlock = 16;

// One block of kBlock characters through local copies, which alias nothing,
// so that the compiler can use vector instructions; false when a character
// of it stops (`out` is written all the same).
template <class In, class Out, class Map, class Stops>
bool CopyBlock(const In* in, Out* out, Map map, Stops stops) noexcept {
    In block[kBlock];
    Out mapped[kBlock];
    std::memcpy(block, in, sizeof block);
    unsigned char stopped = 0;
    for (size_t k = 0; k < kBlock; ++k) {
        stopped |= static_cast<unsigned char>(stops(block[k]));
        mapped[k] = map(block[k]);
    }
    std::memcpy(out, mapped, sizeof mapped);
    return stopped == 0;
}

// The same for fewer than kBlock characters, padded with In() (which must
// not stop); only `count` characters of `out` are written.
template <class In, class Out, class Map, class Stops>
bool CopyShortBlock(const In* in, size_t count, Out* out, Map map, Stops stops) noexcept {
    In block[kBlock] = {};
    Out mapped[kBlock];
    std::memcpy(block, in, count * sizeof(In));
    unsigned char stopped = 0;
    for (size_t k = 0; k < kBlock; ++k) {
        stopped |= static_cast<unsigned char>(stops(block[k]));
        mapped[k] = map(block[k]);
    }
    if (stopped) return false;
    std::memcpy(out, mapped, count * sizeof(Out));
    return true;
}

// The ASCII characters from the start of `in`, copied to `out`: one by one
// in a text shorter than a block; else through `block` (16 characters from
// `at`, false when one of them is not ASCII), the last block overlapping the
// ones before.
template <class In, class Out, class Block>
inline size_t CopyAsciiPrefix(const In* in, size_t count, Out* out, const Block& block) noexcept {
    if (count < 16) {
        size_t i = 0;
        for (; i < count && static_cast<std::make_unsigned_t<In>>(in[i]) < 0x80; ++i) out[i] = static_cast<Out>(in[i]);
        return i;
    }
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
        if (!block(i)) return i;
    return i == count || block(count - 16) ? count : i;
}

}  // namespace narrow_detail

// How many characters from the start of `in` are ASCII, copied widened or
// narrowed to `out` (ASCII is the same in both): all `count` or, as a rule,
// fewer; callers go on from there with CopyWhile. Texts shorter than a
// block one by one; longer ones sixteen at a time where the processor has
// the instructions (texts are a few dozen characters), the last sixteen
// overlapping the ones before.
inline size_t WidenAsciiBlocks(const char* in, size_t count, OLECHAR* out) noexcept {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto widen = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        if (_mm_movemask_epi8(v) != 0) return false;  // a byte of 0x80 or more
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(v, zero));
        return true;
    };
#else
    const auto widen = [](size_t) { return false; };
#endif
    return narrow_detail::CopyAsciiPrefix(in, count, out, widen);
}

inline size_t NarrowAsciiBlocks(const OLECHAR* in, size_t count, char* out) noexcept {
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const auto narrow = [&](size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 8));
        const __m128i beyond = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) != 0xFFFF) return false;  // a character of 0x80 or more
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(a, b));
        return true;
    };
#else
    const auto narrow = [](size_t) { return false; };
#endif
    return narrow_detail::CopyAsciiPrefix(in, count, out, narrow);
}

// Copies characters from the start of `in` to `out` through `map` while
// `stops` is false for them; returns how many were copied. `map` and `stops`
// must be pure and without branches for the blocks to use vector
// instructions, and stops(In()) must be false. `out` may be written beyond
// the returned count, up to `count`.
template <class In, class Out, class Map, class Stops>
size_t CopyWhile(const In* in, size_t count, Out* out, Map map, Stops stops) noexcept {
    using narrow_detail::kBlock;
    size_t i = 0;
    bool stopped = false;
    for (; i + kBlock <= count && !stopped; i += kBlock) stopped = !narrow_detail::CopyBlock(in + i, out + i, map, stops);
    if (stopped) {
        i -= kBlock;
    } else if (i == count) {
        return count;
    } else if (count >= kBlock) {
        // The last characters as a block that overlaps the one before.
        if (narrow_detail::CopyBlock(in + count - kBlock, out + count - kBlock, map, stops)) return count;
    } else if (narrow_detail::CopyShortBlock(in, count, out, map, stops)) {
        return count;
    }
    // Where the stopping character is, one by one.
    for (; i < count && !stops(in[i]); ++i) out[i] = map(in[i]);
    return i;
}

// Narrow text built at its end, in storage of its own while it is short, so
// that the texts of one call need no allocation. Growing throws
// std::bad_alloc.
class NarrowBuffer {
public:
    NarrowBuffer() noexcept = default;
    NarrowBuffer(const NarrowBuffer&) = delete;
    NarrowBuffer& operator=(const NarrowBuffer&) = delete;

    // Room for `more` bytes after the end; they count once Commit adds them.
    char* Reserve(size_t more) { return more <= capacity_ - size_ ? data_ + size_ : Grow(more); }
    void Commit(size_t written) noexcept { size_ += written; }
    void Append(const char* text, size_t length);
    void Append(char c) { *Reserve(1) = c; ++size_; }
    // The narrow form of `count` wide characters, as ToNarrow gives it.
    void AppendNarrow(const OLECHAR* text, size_t count);
    void Clear() noexcept { size_ = 0; }

    const char* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }

private:
    char* Grow(size_t more);

    static constexpr size_t kInline = 512;
    std::unique_ptr<char[]> heap_;
    char* data_ = inline_;
    size_t size_ = 0;
    size_t capacity_ = kInline;
    char inline_[kInline];
};

}  // namespace comobjs
