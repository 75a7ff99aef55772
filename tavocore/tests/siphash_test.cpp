/*
 * Checks the SipHasher13 streaming hasher against fixed outputs and against itself. A hasher is
 * built from two 64-bit key halves, fed bytes through write or write_u64_le, and read with finish.
 * The tests require three things: finish leaves the running state as it was, splitting the input
 * across writes does not change the result, and a u64 write equals writing its eight bytes lowest
 * first.
 */
#include "storage/siphash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tavo::core {
namespace {

constexpr std::uint64_t kK0 = 0x0706050403020100ULL;  // key bytes 00 01 .. 0f
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

// Message bytes count up from zero, so the length alone fixes the message: length 3 gives 00 01
// 02.
std::vector<std::uint8_t> message_of_length(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// Walks from the highest index down, shifting earlier bytes up, so bytes[0] lands in the lowest
// eight bits: {1, 0, 0, 0, 0, 0, 0, 0} gives 1.
std::uint64_t from_le(const std::array<std::uint8_t, 8>& bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Published SipHash-1-3 vectors: key 00..0f, message 00 01 .. (length - 1), output bytes in
// little-endian order. The lengths cover every tail size and several whole words.
TEST(SipHasher13Test, MatchesPublishedVectors) {
    struct Case {
        std::size_t length;
        std::array<std::uint8_t, 8> output;
    };
    const Case kCases[] = {
        {0, {0xdc, 0xc4, 0x0f, 0x05, 0x58, 0x01, 0xac, 0xab}},
        {1, {0x93, 0xca, 0x57, 0x7d, 0xf3, 0x9b, 0xf4, 0xc9}},
        {2, {0x4d, 0xd4, 0xc7, 0x4d, 0x02, 0x9b, 0xcb, 0x82}},
        {7, {0x40, 0x11, 0xb1, 0x9b, 0x98, 0x7d, 0x92, 0xd3}},
        {8, {0x8e, 0x9a, 0x29, 0x8d, 0x11, 0x95, 0x90, 0x36}},
        {9, {0xe4, 0x3d, 0x06, 0x6c, 0xb3, 0x8e, 0xa4, 0x25}},
        {15, {0x56, 0x99, 0x51, 0x2a, 0x6d, 0xd8, 0x20, 0xd3}},
        {16, {0x66, 0x8b, 0x90, 0x7d, 0x1a, 0xdd, 0x4f, 0xcc}},
        {31, {0xbc, 0xd1, 0x21, 0x8c, 0x1f, 0xdd, 0x70, 0x23}},
        {63, {0xa8, 0xb3, 0xbb, 0xb7, 0x62, 0x90, 0x19, 0x9d}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        auto message = message_of_length(c.length);
        SipHasher13 hasher(kK0, kK1);
        hasher.write(message.data(), message.size());
        EXPECT_EQ(hasher.finish(), from_le(c.output));
    }
}

TEST(SipHasher13Test, PiecewiseFeedingEqualsOneWrite) {
    auto message = message_of_length(63);
    SipHasher13 whole(kK0, kK1);
    whole.write(message.data(), message.size());

    // The pieces split the 63 bytes both on and across 8-byte boundaries. The min shortens the
    // last piece: with 13, the fifth write gets 63 - 52 = 11 bytes.
    for (std::size_t piece : {1u, 3u, 8u, 13u}) {
        SCOPED_TRACE(piece);
        SipHasher13 pieces(kK0, kK1);
        for (std::size_t at = 0; at < message.size(); at += piece) {
            pieces.write(message.data() + at, std::min(piece, message.size() - at));
            // finish() must not disturb the running state.
            (void)pieces.finish();
        }
        EXPECT_EQ(pieces.finish(), whole.finish());
    }
}

TEST(SipHasher13Test, U64IsWrittenLittleEndian) {
    SipHasher13 a(kK0, kK1);
    // Read little-endian, this constant is the bytes 00 through 07, the same input as
    // message_of_length(8).
    a.write_u64_le(0x0706050403020100ULL);
    auto message = message_of_length(8);
    SipHasher13 b(kK0, kK1);
    b.write(message.data(), message.size());
    EXPECT_EQ(a.finish(), b.finish());
}

}  // namespace
}  // namespace tavo::core
