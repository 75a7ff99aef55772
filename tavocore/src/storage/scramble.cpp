#include "storage/scramble.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "storage/siphash.h"

namespace tavo::core::obfuscate {

namespace {

constexpr std::array<std::uint8_t, 23> kMarkerKey = {0xd1, 0xa3, 0xa9, 0x93, 0x7d, 0x5f, 0x30, 0x04,
                                                     0xd2, 0xcc, 0xb5, 0x81, 0x70, 0x41, 0x58, 0x31,
                                                     0x05, 0xfa, 0xca, 0xbe, 0xb6, 0x70, 0x12};
constexpr std::array<std::uint8_t, 2> kMarkerValue = {0xdd, 0xf5};

constexpr std::uint8_t hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    throw "not a hex digit";  // only ever evaluated at compile time: a build error
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N> from_hex(std::string_view hex) {
    if (hex.size() != 2 * N) throw "wrong number of hex digits";
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] =
            static_cast<std::uint8_t>(hex_digit(hex[2 * i]) << 4 | hex_digit(hex[2 * i + 1]));
    }
    return bytes;
}

// Keys the stream; a build setting. Changing any byte makes every scrambled database unreadable.
constexpr std::array<std::uint8_t, 32> kStreamKey = from_hex<32>(TAVO_SCRAMBLE_KEY);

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
