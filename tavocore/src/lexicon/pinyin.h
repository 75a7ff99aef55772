#pragma once
// Which letter strings are syllables, and the ways of cutting typed letters into them.
// All positions are byte offsets into the caller's UTF-8 input. Every returned text is a slice of
// that input (or of a constant table), so the input must outlive the result; copy what you keep.
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo::core {

// The 419 syllable spellings in byte order; `v` stands for ü.
extern const std::span<const std::string_view> kSyllables;
// The longest syllables (chuang, shuang, zhuang): no search needs to look further ahead.
inline constexpr std::size_t kMaxSyllableBytes = 6;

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

// Exact, case-sensitive membership in kSyllables; never allocates.
bool is_valid_syllable(std::string_view text);

// Whether some syllable starts with `text` (every syllable starts with itself; no syllable starts
// with i, u or v).
bool starts_a_syllable(std::string_view text);

// The canonical spelling of a ü-syllable (ju, que, lve, nve …); any other text comes back as is.
// The result is either `text` itself or a constant.
std::string_view normalize_syllable(std::string_view text);

// Whether `text` is one of the two-letter initials zh, ch and sh.
bool is_compound_initial(std::string_view text);

// Whether 2 to 6 bytes of lower-case letters and apostrophes read as initials only, e.g. "bj".
bool is_jianpin(std::string_view text);

// Greedy left-to-right cut, skipping spaces and apostrophes: the longest syllable at each
// position, else one character. Every other character lands in exactly one span.
std::vector<Span> parse_pinyin(std::string_view text);

// The searches below list cuts in a fixed search order and stop at their cap at every position,
// so a long input yields the first cuts of that order, not the best ones. Apostrophes force a
// boundary and appear in no cut. Empty input yields one empty cut; a character that can start
// no element (a digit, say) yields no cut at all.

// Cuts into syllables only, at most `limit` of them; longer syllables first.
std::vector<Segmentation> segmentations(std::string_view text, std::size_t limit);
// Whether `segmentations` would find any cut, without listing one.
bool has_segmentation(std::string_view text);

// `has_segmentation` for many variants of one text, each differing from it in a short stretch (a
// key mistyped, dropped or respelled): what lies before and after the stretch is judged once, for
// the text, so a variant costs a few positions instead of its length.
class VariantSegmentations {
  public:
    explicit VariantSegmentations(std::string_view text);
    bool has_segmentation(std::string_view variant) const;

  private:
    std::string_view text_;
    // Bytes rather than bits: hundreds of variants per keystroke read and write them.
    std::vector<char> from_start_;       // [p]: text[0, p) is cut into syllables
    std::vector<char> to_end_;           // [p]: text[p, end) is cut into syllables
    mutable std::vector<char> reached_;  // scratch of one variant's search
};

// Cuts into syllables of two or more letters, compound initials zh/ch/sh followed by something,
// and single letters (in that order of preference), at most 16.
std::vector<TokenSegmentation> segmentations_tokens(std::string_view text);

// The readings of lower-case letters and apostrophes as initials, in which each adjacent zh, ch or
// sh is one compound initial or two letters: every pair merged first, then fewer and fewer, at most
// `limit`. Text with any other character yields nothing.
std::vector<TokenSegmentation> initial_readings(std::string_view text, std::size_t limit = 16);

// Cuts into syllables and single letters, at most 16. A one-letter syllable is listed both ways,
// so the same cut can appear twice.
std::vector<Segmentation> segmentations_with_partial(std::string_view text);

}  // namespace tavo::core
