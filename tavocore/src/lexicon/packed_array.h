#pragma once
// An array holding exactly its elements: a pointer and a 32-bit count, where a vector keeps three
// pointers and room to grow. The trie has a quarter of a million of them, changed only by single
// insertions and removals after loading, so exact sizes cost little and save the room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace tavo::core {

template <class T>
class PackedArray {
  public:
    PackedArray() = default;
    PackedArray(const PackedArray& other) : data_(allocate(other.size_)), size_(other.size_) {
        std::copy(other.begin(), other.end(), data_.get());
    }
    PackedArray(PackedArray&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    PackedArray& operator=(PackedArray other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + size_; }
    const T* begin() const { return data_.get(); }
    const T* end() const { return data_.get() + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    operator std::span<const T>() const { return {begin(), end()}; }

    // Replaces the contents with `count` default elements.
    void assign_default(std::size_t count) {
        data_ = allocate(count);
        size_ = static_cast<std::uint32_t>(count);
    }

    // Inserts `value` before `pos`; returns where it now is.
    T* insert(const T* pos, T value) {
        const std::size_t at = static_cast<std::size_t>(pos - begin());
        std::unique_ptr<T[]> grown = allocate(size_ + 1);
        std::move(begin(), begin() + at, grown.get());
        grown[at] = std::move(value);
        std::move(begin() + at, end(), grown.get() + at + 1);
        data_ = std::move(grown);
        ++size_;
        return begin() + at;
    }

    // Removes the elements `drop` holds for, keeping the order of the rest.
    template <class Pred>
    void erase_if(Pred drop) {
        const std::size_t kept = static_cast<std::size_t>(
            std::count_if(begin(), end(), [&](const T& e) { return !drop(e); }));
        if (kept == size_) return;
        std::unique_ptr<T[]> shrunk = allocate(kept);
        std::size_t next = 0;
        for (T& e : *this) {
            if (!drop(e)) shrunk[next++] = std::move(e);
        }
        data_ = std::move(shrunk);
        size_ = static_cast<std::uint32_t>(kept);
    }

  private:
    static std::unique_ptr<T[]> allocate(std::size_t count) {
        return count == 0 ? nullptr : std::make_unique<T[]>(count);
    }

    std::unique_ptr<T[]> data_;
    std::uint32_t size_ = 0;
};

}  // namespace tavo::core
