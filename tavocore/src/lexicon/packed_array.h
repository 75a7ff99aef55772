#pragma once
// An array holding exactly its elements: a pointer and a 32-bit count, where a vector keeps three
// pointers and room to grow. The trie has a quarter of a million of them, changed only by single
// insertions and removals after loading, so exact sizes cost little and save the room.
//
// An array may instead borrow its elements from a block its owner keeps (a loaded lexicon places
// all its arrays in a few blocks rather than an allocation each). Its elements can be changed in
// place; the first insertion or removal moves them into storage of its own. A copy always owns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace tavo::core {

template <class T>
class PackedArray {
  public:
    PackedArray() = default;
    PackedArray(const PackedArray& other) : data_(allocate(other.size_)), size_(other.size_) {
        std::copy(other.begin(), other.end(), data_);
        owned_ = data_ != nullptr;
    }
    PackedArray(PackedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          owned_(std::exchange(other.owned_, false)) {}
    PackedArray& operator=(PackedArray other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(owned_, other.owned_);
        return *this;
    }
    ~PackedArray() { release(); }

    // `count` elements at `data`, which must outlive the array or its first change of size.
    static PackedArray borrowing(T* data, std::size_t count) {
        PackedArray array;
        array.data_ = count == 0 ? nullptr : data;
        array.size_ = static_cast<std::uint32_t>(count);
        return array;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    operator std::span<const T>() const { return {begin(), end()}; }

    // Inserts `value` before `pos`; returns where it now is.
    T* insert(const T* pos, T value) {
        const std::size_t at = static_cast<std::size_t>(pos - begin());
        T* const grown = allocate(size_ + 1);
        std::move(begin(), begin() + at, grown);
        grown[at] = std::move(value);
        std::move(begin() + at, end(), grown + at + 1);
        take(grown, size_ + 1);
        return begin() + at;
    }

    // Removes the elements `drop` holds for, keeping the order of the rest.
    template <class Pred>
    void erase_if(Pred drop) {
        const std::size_t kept = static_cast<std::size_t>(
            std::count_if(begin(), end(), [&](const T& e) { return !drop(e); }));
        if (kept == size_) return;
        T* const shrunk = allocate(kept);
        std::size_t next = 0;
        for (T& e : *this) {
            if (!drop(e)) shrunk[next++] = std::move(e);
        }
        take(shrunk, kept);
    }

  private:
    static T* allocate(std::size_t count) { return count == 0 ? nullptr : new T[count](); }

    void release() {
        if (owned_) delete[] data_;
    }
    void take(T* data, std::size_t count) {
        release();
        data_ = data;
        size_ = static_cast<std::uint32_t>(count);
        owned_ = data != nullptr;
    }

    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    bool owned_ = false;  // else borrowed, or empty
};

}  // namespace tavo::core
