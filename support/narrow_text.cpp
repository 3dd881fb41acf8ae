/*
 * Converts text between UTF-16 and the ANSI code page and collects narrow text in NarrowBuffer.
 * ToNarrow and ToWideBstr copy the leading ASCII themselves and give only the remainder to the
 * system's conversion functions; ToWide gives them the whole text. Those functions take lengths as
 * int, so a count above INT_MAX yields empty text. NarrowBuffer tries the ASCII copy in its own
 * storage and falls back to ToNarrow when another character turns up.
 */
#include "support/narrow_text.h"

#include <climits>
#include <cstring>
#include <new>

namespace comobjs {
namespace {

// As lambdas, so that CopyWhile's loop sees through them.
constexpr auto IsWideAsciiStop = [](OLECHAR c) noexcept { return c >= 0x80; };
// Block copies also map the characters that stop them, so meaningless values can land beyond the
// returned count; callers overwrite them or cut them off.
constexpr auto NarrowAscii = [](OLECHAR c) noexcept { return static_cast<char>(c); };
// Where char is signed, bytes of 0x80 or more are negative and would pass as ASCII without the
// cast.
constexpr auto IsNarrowAsciiStop = [](char c) noexcept { return static_cast<unsigned char>(c) >= 0x80; };
constexpr auto WideAscii = [](char c) noexcept { return static_cast<OLECHAR>(static_cast<unsigned char>(c)); };

// The ASCII at the start of a text, converted: whole blocks first.
size_t CopyNarrowAscii(const OLECHAR* text, size_t count, char* out) noexcept {
    const size_t done = NarrowAsciiBlocks(text, count, out);
    // CopyWhile finds the exact end of the ASCII. With SSE2 and 20 characters, the 19th not ASCII,
    // the blocks give 16, CopyWhile adds 2 and the result is 18.
    return done == count ? count : done + CopyWhile(text + done, count - done, out + done, NarrowAscii, IsWideAsciiStop);
}
size_t CopyWideAscii(const char* text, size_t count, OLECHAR* out) noexcept {
    const size_t done = WidenAsciiBlocks(text, count, out);
    return done == count ? count : done + CopyWhile(text + done, count - done, out + done, WideAscii, IsNarrowAsciiStop);
}

}  // namespace

void ToNarrow(const OLECHAR* text, size_t count, std::string& out) {
    out.clear();
    if (!text || count == 0 || count > INT_MAX) return;
    out.resize(count);
    const size_t ascii = CopyNarrowAscii(text, count, &out[0]);
    if (ascii == count) return;
    // The rest straight into `out` at one byte a character, which a
    // single-byte code page always fits; only a longer form is measured first.
    const auto* wide = reinterpret_cast<LPCWSTR>(text + ascii);
    const int rest = static_cast<int>(count - ascii);
    int got = WideCharToMultiByte(CP_ACP, 0, wide, rest, &out[ascii], rest, nullptr, nullptr);
    if (got <= 0) {
        const int needed = WideCharToMultiByte(CP_ACP, 0, wide, rest, nullptr, 0, nullptr, nullptr);
        if (needed <= 0 || static_cast<size_t>(needed) > INT_MAX - ascii) {
            out.clear();
            return;
        }
        // If the code page gives "é" two bytes, "aé" has `ascii` 1 and `rest` 1: the first call
        // fails, `needed` is 2 and `out` grows to 3.
        out.resize(ascii + static_cast<size_t>(needed));
        got = WideCharToMultiByte(CP_ACP, 0, wide, rest, &out[ascii], needed, nullptr, nullptr);
    }
    // A failed conversion empties the whole text instead of leaving only its ASCII start.
    out.resize(got > 0 ? ascii + static_cast<size_t>(got) : 0);
}

std::string ToNarrow(const OLECHAR* text, size_t count) {
    std::string out;
    ToNarrow(text, count, out);
    return out;
}

std::string ToNarrow(BSTR text) { return text ? ToNarrow(text, SysStringLen(text)) : std::string(); }

std::u16string ToWide(const char* text, size_t count) {
    std::u16string out;
    if (!text || count == 0 || count > INT_MAX) return out;
    int needed = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0);
    if (needed <= 0) return out;
    out.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(count), reinterpret_cast<LPWSTR>(&out[0]), needed);
    return out;
}

BSTR ToWideBstr(const char* text, size_t count) {
    if (!text || count == 0 || count > INT_MAX) return SysAllocStringLen(nullptr, 0);
    // Converted straight into the BSTR: no narrow code page gives more UTF-16
    // units than bytes, and a single-byte one gives exactly as many.
    BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(count));
    if (!wide) return nullptr;
    const size_t ascii = CopyWideAscii(text, count, wide);
    if (ascii == count) return wide;
    const int rest = static_cast<int>(count - ascii);
    const int got = MultiByteToWideChar(CP_ACP, 0, text + ascii, rest, reinterpret_cast<LPWSTR>(wide + ascii), rest);
    // A conversion that fails leaves the empty text, as a whole one would.
    const UINT length = got > 0 ? static_cast<UINT>(ascii + static_cast<size_t>(got)) : 0;
    if (length == count) return wide;
    // The copy is made before `wide` is freed. If it fails, `wide` is still released and the
    // caller gets nullptr.
    BSTR shorter = SysAllocStringLen(wide, length);
    SysFreeString(wide);
    return shorter;
}

char* NarrowBuffer::Grow(size_t more) {
    if (more > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    // With 500 of 512 bytes used, 20 more double the capacity to 1024, while 2000 more take
    // exactly 2500.
    size_t capacity = capacity_ * 2;
    if (capacity < size_ + more) capacity = size_ + more;
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), data_, size_);
    // Frees the previous heap block, so the bytes must be copied by now, and pointers from earlier
    // Reserve or data calls end here.
    heap_ = std::move(grown);
    data_ = heap_.get();
    capacity_ = capacity;
    return data_ + size_;
}

void NarrowBuffer::Append(const char* text, size_t length) {
    if (length == 0) return;
    // `text` must not point into this buffer, because Reserve may free the old storage before the
    // copy.
    std::memcpy(Reserve(length), text, length);
    size_ += length;
}

void NarrowBuffer::AppendNarrow(const OLECHAR* text, size_t count) {
    if (!text || count == 0 || count > INT_MAX) return;
    char* out = Reserve(count);
    if (CopyNarrowAscii(text, count, out) == count) {
        size_ += count;
        return;
    }
    // size_ has not moved, so the whole converted text overwrites the partial ASCII copy.
    std::string narrow;
    ToNarrow(text, count, narrow);
    Append(narrow.data(), narrow.size());
}

}  // namespace comobjs
