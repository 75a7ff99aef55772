#pragma once
// SipHash-1-3: a keyed 64-bit hash, fed incrementally. Feeding bytes in pieces gives the same
// result as feeding them at once.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavo::core {

class SipHasher13 {
  public:
    SipHasher13(std::uint64_t k0, std::uint64_t k1);

    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    void write_u8(std::uint8_t byte) { write(&byte, 1); }
    // The value's 8 bytes, least significant first.
    void write_u64_le(std::uint64_t value);

    // The hash of everything written so far; the hasher stays usable.
    std::uint64_t finish() const;

  private:
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;     // bytes not yet forming a whole word, little-endian
    std::size_t tail_size_ = 0;  // 0..7
    std::uint64_t length_ = 0;   // total bytes written
};

}  // namespace tavo::core
