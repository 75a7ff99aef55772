#pragma once
// Which letter strings are syllables, and the ways of cutting typed letters into them.
// All positions are byte offsets into the caller's UTF-8 input; returned texts are slices of it.
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo::core {

// The 419 syllable spellings in byte order.
extern const std::span<const std::string_view> kSyllables;

struct Token {
    enum class Kind { Syllable, Initial, CompoundInitial };
    Kind kind;
    std::string_view text;  // a slice of the input: the syllable, the letter, or "zh"/"ch"/"sh"

    bool operator==(const Token&) const = default;
};

using Segmentation = std::vector<std::string_view>;
using TokenSegmentation = std::vector<Token>;

struct Span {
    std::size_t start;
    std::size_t end;
    bool operator==(const Span&) const = default;
};

bool is_valid_syllable(std::string_view text);
std::string_view normalize_syllable(std::string_view text);
bool is_jianpin(std::string_view text);

// Greedy left-to-right cut; every non-separator character lands in exactly one span.
std::vector<Span> parse_pinyin(std::string_view text);

std::vector<Segmentation> segmentations(std::string_view text, std::size_t limit);
std::vector<TokenSegmentation> segmentations_tokens(std::string_view text);
std::vector<Segmentation> segmentations_with_partial(std::string_view text);

}  // namespace tavo::core
