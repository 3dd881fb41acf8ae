// The values of a several-key read (ProfileReadKeyTexts), kept one after
// another in one block of text instead of a string each. A read of a few
// short values fits in the room inside the object and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

// The keys of a several-key read made again and again (a collection's load
// reads the same keys from every entry's section): what the engine works out
// from the names is worked out at the first read and kept here. The names
// must stay as they are while the list is used; a list serves one thread.
class ProfileKeyList {
public:
    ProfileKeyList(const char* const* keys, size_t count) noexcept : keys_(keys), count_(count) {}
    ProfileKeyList(const ProfileKeyList&) = delete;
    ProfileKeyList& operator=(const ProfileKeyList&) = delete;

    const char* const* Keys() const noexcept { return keys_; }
    size_t Count() const noexcept { return count_; }

    // The engine's part: the requests as its reads of narrow text take them
    // (names blank-trimmed, the first request of each name, which keys are
    // null), filled once.
    struct Requests {
        std::unique_ptr<std::string_view[]> names;
        std::unique_ptr<uint32_t[]> first;
        std::unique_ptr<bool[]> absent;
        size_t present = 0;
        bool repeats = false;
    };
    std::unique_ptr<Requests> requests;

private:
    const char* const* keys_;
    size_t count_;
};

class ProfileTexts {
public:
    ProfileTexts() noexcept { inline_[0] = '\0'; }
    ProfileTexts(const ProfileTexts&) = delete;
    ProfileTexts& operator=(const ProfileTexts&) = delete;
    ~ProfileTexts() {
        if (data_ != inline_) delete[] data_;
        if (spans_ != inlineSpans_) delete[] spans_;
    }

    // `count` values, each empty. False when memory is short: then there are
    // no values (Count() is 0) until a Reset succeeds.
    bool Reset(size_t count) noexcept {
        size_ = 1;  // byte 0: the NUL of every empty value
        if (count > spanRoom_) {
            Span* more = new (std::nothrow) Span[count];
            if (!more) {
                count_ = 0;
                return false;
            }
            if (spans_ != inlineSpans_) delete[] spans_;
            spans_ = more;
            spanRoom_ = count;
        }
        count_ = count;
        if (count) std::memset(static_cast<void*>(spans_), 0, count * sizeof(Span));
        return true;
    }
    // Value i (below Count()) becomes `length` bytes from `text`. False when
    // memory is short or there is no value i (value i then stays as it was).
    bool Set(size_t i, const char* text, size_t length) noexcept {
        if (i >= count_) return false;
        if (length >= capacity_ - size_ && !Grow(length + 1)) return false;
        std::memcpy(data_ + size_, text, length);
        data_[size_ + length] = '\0';
        spans_[i] = Span{size_, length};
        size_ += length + 1;
        return true;
    }

    size_t Count() const noexcept { return count_; }
    // Value i and, right after it, a NUL.
    std::string_view Text(size_t i) const noexcept { return std::string_view(data_ + spans_[i].start, spans_[i].length); }
    const char* CText(size_t i) const noexcept { return data_ + spans_[i].start; }

private:
    // Left unset until Reset: a read sets only the few it uses.
    struct Span {
        size_t start;
        size_t length;
    };

    bool Grow(size_t more) noexcept {
        if (more > SIZE_MAX / 2 - size_) return false;
        size_t capacity = capacity_ * 2;
        if (capacity < size_ + more) capacity = size_ + more;
        char* grown = new (std::nothrow) char[capacity];
        if (!grown) return false;
        std::memcpy(grown, data_, size_);
        if (data_ != inline_) delete[] data_;
        data_ = grown;
        capacity_ = capacity;
        return true;
    }

    static constexpr size_t kInlineBytes = 1024;
    static constexpr size_t kInlineSpans = 32;
    char* data_ = inline_;
    size_t size_ = 1;
    size_t capacity_ = kInlineBytes;
    Span* spans_ = inlineSpans_;
    size_t spanRoom_ = kInlineSpans;
    size_t count_ = 0;
    Span inlineSpans_[kInlineSpans];
    char inline_[kInlineBytes];
};
