#include "lexicon/lead_filter.h"

#include <bit>

namespace tavo::core {
namespace {

constexpr std::size_t kMinWords = 64;

// FNV-1a: hashing a text byte by byte gives the hash of each of its leads on the way, where a
// hash of whole texts would go over a text once per lead. Its high bits mix well; they pick the
// bit.
constexpr std::uint64_t kBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;

std::uint64_t step(std::uint64_t hash, char byte) {
    return (hash ^ static_cast<unsigned char>(byte)) * kPrime;
}

bool continues_char(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

bool LeadFilter::may_lead(std::string_view text) const {
    if (bits_.empty() || text.empty()) return true;
    std::uint64_t hash = kBasis;
    for (char byte : text) hash = step(hash, byte);
    const std::size_t bit = bit_of(hash);
    return (bits_[bit / 64] >> (bit % 64) & 1) != 0;
}

void LeadFilter::resize(std::size_t texts) {
    std::size_t words = kMinWords;
    while (words * 64 < texts * kBitsPerText) words *= 2;
    bits_.assign(words, 0);
    shift_ = static_cast<unsigned>(64 - std::countr_zero(words * 64));
}

void LeadFilter::add(std::string_view text) {
    if (bits_.empty()) return;
    std::uint64_t hash = kBasis;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        hash = step(hash, text[i]);
        // A lead ends where a character does.
        if (continues_char(text[i + 1])) continue;
        const std::size_t bit = bit_of(hash);
        bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

}  // namespace tavo::core
