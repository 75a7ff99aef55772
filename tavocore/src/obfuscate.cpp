#include "obfuscate.h"

#include <array>
#include <cstddef>

#include "crypto.h"

namespace tavo::core::obfuscate {

namespace {

constexpr std::array<std::uint8_t, 23> kMarkerKey = {0xd1, 0xa3, 0xa9, 0x93, 0x7d, 0x5f, 0x30, 0x04,
                                                     0xd2, 0xcc, 0xb5, 0x81, 0x70, 0x41, 0x58, 0x31,
                                                     0x05, 0xfa, 0xca, 0xbe, 0xb6, 0x70, 0x12};
constexpr std::array<std::uint8_t, 2> kMarkerValue = {0xdd, 0xf5};

// Keys the stream; changing any byte makes every scrambled database unreadable.
constexpr std::array<std::uint8_t, 32> kStreamKey = {
    0x77, 0xeb, 0x38, 0x41, 0x13, 0x7e, 0xd0, 0x5d, 0x14, 0x04, 0xdb, 0xbc, 0x80, 0x47, 0xdc, 0x40,
    0xf8, 0x14, 0xef, 0xdc, 0x61, 0xac, 0x0e, 0x57, 0xb3, 0xf5, 0x35, 0xdd, 0xd9, 0x69, 0xeb, 0xac};

template <std::size_t N>
std::string reveal(const std::array<std::uint8_t, N>& hidden) {
    std::string text(N, '\0');
    for (std::size_t i = 0; i < N; ++i) {
        text[i] = static_cast<char>(hidden[i] ^ static_cast<std::uint8_t>(0xa5 + 29 * i));
    }
    return text;
}

std::uint64_t read_u64_le(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

std::string scramble_marker_key() {
    return reveal(kMarkerKey);
}
std::string scramble_marker_value() {
    return reveal(kMarkerValue);
}

std::uint32_t key_stream(std::string_view word, std::string_view pinyin) {
    // The first half of the key keys the hash, the second half salts the message.
    SipHasher13 hasher(read_u64_le(kStreamKey.data()), read_u64_le(kStreamKey.data() + 8));
    hasher.write(kStreamKey.data() + 16, 16);
    hasher.write(word);
    hasher.write_u8(0xff);  // never part of UTF-8, so word and reading cannot run together
    hasher.write(pinyin);
    return static_cast<std::uint32_t>(hasher.finish());
}

}  // namespace tavo::core::obfuscate
