// Growable arrays of plain values, grown in place where their block allows
// (profile_blocks.h: large blocks' pages moved rather than copied on Linux;
// kept blocks on Windows), so that a document built up from nothing, as a
// save of a new file is, touches its memory about once; and growing does not
// fill the new room first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/profile/profile_blocks.h"

namespace profile::detail {

template <class T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>, "moved by realloc and memcpy");

public:
    GrowArray() noexcept = default;
    GrowArray(const GrowArray& other) { assign(other.data_, other.size_); }
    GrowArray(GrowArray&& other) noexcept { swap(other); }
    GrowArray& operator=(const GrowArray& other) {
        if (this != &other) assign(other.data_, other.size_);
        return *this;
    }
    GrowArray& operator=(GrowArray&& other) noexcept {
        GrowArray(std::move(other)).swap(*this);
        return *this;
    }
    ~GrowArray() { FreeBlock(data_); }

    void swap(GrowArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](size_t i) noexcept { return data_[i]; }
    const T& operator[](size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }

    void clear() noexcept { size_ = 0; }
    void reserve(size_t n) {
        if (n > capacity_) Reallocate(n);
    }
    // New elements are left as they are: the caller writes them.
    void resize(size_t n) {
        if (n > capacity_) Grow(n);
        size_ = n;
    }
    void push_back(const T& value) {
        if (size_ == capacity_) Grow(size_ + 1);
        data_[size_++] = value;
    }
    void append(const T* from, size_t n) {
        if (n == 0) return;
        if (n > capacity_ - size_) Grow(size_ + n);
        std::memcpy(data_ + size_, from, n * sizeof(T));
        size_ += n;
    }
    void assign(const T* from, size_t n) {
        clear();
        append(from, n);
    }

private:
    void Grow(size_t least) {
        size_t grown = capacity_ ? capacity_ * 2 : 16;
        if (grown < least) grown = least;
        Reallocate(grown);
    }
    void Reallocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* moved = ResizeBlock(data_, size_ * sizeof(T), n * sizeof(T));
        if (!moved) throw std::bad_alloc();
        data_ = static_cast<T*>(moved);
        capacity_ = n;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Bytes of text, read as a string_view.
class TextBytes : public GrowArray<char> {
public:
    using GrowArray<char>::append;
    operator std::string_view() const noexcept { return std::string_view(data(), size()); }
    void append(std::string_view text) { append(text.data(), text.size()); }
    TextBytes& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
};

}  // namespace profile::detail
