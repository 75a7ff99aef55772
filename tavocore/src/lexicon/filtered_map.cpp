/*
 * A two-bit-per-text filter keyed by one XXH3 hash, and the shared counter that gives each Version
 * its number.
 */
#include "lexicon/filtered_map.h"

#include <xxhash.h>

#include <atomic>

namespace tavo::core {
namespace {

constexpr std::size_t kMinWords = 64;

std::pair<std::size_t, std::size_t> bits_of(std::string_view text, std::size_t words) {
    const std::uint64_t h = XXH3_64bits(text.data(), text.size());
    const std::size_t mask = words * 64 - 1;
    // Takes one bit index from the hash's low bits and one from its bits above 32; the word count
    // is a power of two, so the mask keeps both in range.
    return {static_cast<std::size_t>(h) & mask, static_cast<std::size_t>(h >> 32) & mask};
}

}  // namespace

std::uint64_t Version::next() {
    // Shared by every Version; the first number handed out is 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

bool TextFilter::bits_hold(std::string_view text) const {
    const auto [a, b] = bits_of(text, bits_.size());
    return (bits_[a / 64] >> (a % 64) & 1) != 0 && (bits_[b / 64] >> (b % 64) & 1) != 0;
}

void TextFilter::resize(std::size_t count) {
    // Doubles from 64 words until 16 bits per text fit: 300 texts need 4800 bits, so 128 words.
    std::size_t words = kMinWords;
    while (words * 64 < count * kBitsPerText) words *= 2;
    // Zero texts leaves no words, which may_hold reads as holding nothing.
    bits_.assign(count == 0 ? 0 : words, 0);
}

void TextFilter::set(std::string_view text) {
    const auto [a, b] = bits_of(text, bits_.size());
    bits_[a / 64] |= std::uint64_t{1} << (a % 64);
    bits_[b / 64] |= std::uint64_t{1} << (b % 64);
}

}  // namespace tavo::core
