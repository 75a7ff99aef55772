#pragma once
// An array holding exactly its elements: a pointer and a 32-bit count, where a vector keeps three
// pointers and room to grow. The trie has a quarter of a million of them, changed only by single
// insertions and removals after loading, so exact sizes cost little and save the room.
//
// An array may instead borrow its elements from a block its owner keeps (a loaded lexicon places
// all its arrays in a few blocks rather than an allocation each). Its elements can be changed in
// place; the first insertion or removal moves them into storage of its own. A copy always owns.
//
// It takes 12 bytes, aligned to 4, so that a trie node's key and two arrays fill 32: the pointer
// is read as bytes, and whether the array owns its elements is the top bit of its count. With
// `kCountFirst` the count comes before the pointer, so that an array 4 bytes past an 8-byte
// boundary still holds its pointer on one: leak checkers find owned storage only through aligned
// pointers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace tavo::core {

template <class T, bool kCountFirst = false>
class PackedArray {
  public:
    PackedArray() = default;
    PackedArray(const PackedArray& other) {
        T* const data = allocate(other.size());
        std::copy(other.begin(), other.end(), data);
        take(data, other.size());
    }
    PackedArray(PackedArray&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.set_count(0);
    }
    PackedArray& operator=(PackedArray other) noexcept {
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~PackedArray() { release(); }

    // `count` elements at `data`, which must outlive the array or its first change of size.
    static PackedArray borrowing(T* data, std::size_t count) {
        PackedArray array;
        array.set(count == 0 ? nullptr : data, count, false);
        return array;
    }

    std::size_t size() const { return count() & ~kOwned; }
    bool empty() const { return size() == 0; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    operator std::span<const T>() const { return {begin(), end()}; }

    // Inserts `value` before `pos`; returns where it now is.
    T* insert(const T* pos, T value) {
        const std::size_t at = static_cast<std::size_t>(pos - begin());
        T* const grown = allocate(size() + 1);
        std::move(begin(), begin() + at, grown);
        grown[at] = std::move(value);
        std::move(begin() + at, end(), grown + at + 1);
        take(grown, size() + 1);
        return begin() + at;
    }

    // Removes the elements `drop` holds for, keeping the order of the rest.
    template <class Pred>
    void erase_if(Pred drop) {
        const std::size_t kept = static_cast<std::size_t>(
            std::count_if(begin(), end(), [&](const T& e) { return !drop(e); }));
        if (kept == size()) return;
        T* const shrunk = allocate(kept);
        std::size_t next = 0;
        for (T& e : *this) {
            if (!drop(e)) shrunk[next++] = std::move(e);
        }
        take(shrunk, kept);
    }

  private:
    static constexpr std::uint32_t kOwned = std::uint32_t{1} << 31;

    static T* allocate(std::size_t count) { return count == 0 ? nullptr : new T[count](); }

    static constexpr std::size_t kPointerAt = kCountFirst ? sizeof(std::uint32_t) : 0;
    static constexpr std::size_t kCountAt = kCountFirst ? 0 : sizeof(T*);

    T* data() const {
        T* data;
        std::memcpy(&data, bytes_ + kPointerAt, sizeof data);
        return data;
    }
    // The size, and kOwned when the elements are the array's own.
    std::uint32_t count() const {
        std::uint32_t count;
        std::memcpy(&count, bytes_ + kCountAt, sizeof count);
        return count;
    }
    void set_count(std::uint32_t count) { std::memcpy(bytes_ + kCountAt, &count, sizeof count); }
    void set(T* data, std::size_t count, bool owned) {
        std::memcpy(bytes_ + kPointerAt, &data, sizeof data);
        set_count(static_cast<std::uint32_t>(count) | (owned ? kOwned : 0));
    }
    void release() {
        if ((count() & kOwned) != 0) delete[] data();
    }
    void take(T* data, std::size_t count) {
        release();
        set(data, count, data != nullptr);
    }

    alignas(std::uint32_t) char bytes_[sizeof(T*) + sizeof(std::uint32_t)] = {};
};

}  // namespace tavo::core
