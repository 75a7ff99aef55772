/*
 * Computes SipHash-1-3 over bytes fed in any number of pieces: write packs bytes little-endian
 * into tail_ and absorbs each full 8-byte word into the four state words. finish pads and
 * finalises a copy of the state, so writing may go on after it.
 */
#include "storage/siphash.h"

#include <bit>

namespace tavo::core {

namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    // One compression round per message word: the "1" of SipHash-1-3.
    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

}  // namespace

// Each key half is XORed with the algorithm's fixed initialisation constants.
SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Works on a local copy of the state and stores it back once, after all bytes are taken.
    State s{v0_, v1_, v2_, v3_};
    for (std::size_t i = 0; i < size; ++i) {
        tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * tail_size_);
        if (++tail_size_ == 8) {
            s.absorb(tail_);
            tail_ = 0;
            tail_size_ = 0;
        }
    }
    length_ += size;
    v0_ = s.v0;
    v1_ = s.v1;
    v2_ = s.v2;
    v3_ = s.v3;
}

void SipHasher13::write_u64_le(std::uint64_t value) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    write(bytes, sizeof bytes);
}

std::uint64_t SipHasher13::finish() const {
    State s{v0_, v1_, v2_, v3_};
    // The last word puts the low byte of the total length on top of the leftover bytes: 3 bytes
    // "abc" give 0x0300000000636261.
    s.absorb(((length_ & 0xff) << 56) | tail_);
    s.v2 ^= 0xff;
    // Three finalisation rounds: the "3" of SipHash-1-3.
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tavo::core
