#pragma once
// Small text helpers shared by the parsers of settings, dictionaries and readings.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavo::core {

// Unicode White_Space.
bool is_unicode_space(char32_t c);
// Leading and trailing Unicode white space removed; the text must be valid UTF-8.
std::string_view trim_unicode(std::string_view text);
// The pieces of a valid UTF-8 text between runs of Unicode white space.
std::vector<std::string_view> split_unicode_space(std::string_view text);
// The same one at a time: the next piece from `pos` on, with `pos` moved past it; empty when no
// piece is left.
std::string_view next_unicode_space_piece(std::string_view text, std::size_t& pos);

// The whole of `text` as a decimal floating-point number ("1", "-2.5", "+3", "1e-3", "inf"), or
// none when anything else is in it.
std::optional<double> parse_decimal(std::string_view text);

// The pieces of a list of numbers such as "[1, 2.5, x]": surrounding white space and any number of
// leading "[" and trailing "]" are dropped, the rest is split at commas and each trimmed piece read
// with parse_decimal (none where it is no number); "" gives a single piece that is none.
std::vector<std::optional<double>> read_number_list(std::string_view text);

bool has_ascii_letter(std::string_view text);

// Whether `text` holds a control character (U+0000 to U+001F or U+007F): NUL, tab, line feed and
// the like. Such texts are never stored as words: the dictionary texts separate cells with tabs
// and lines with line feeds, and the C interface ends its texts at NUL.
bool has_control_char(std::string_view text);

// The longest text or reading a word may have, in bytes: far beyond anything typed (typed input
// is capped much lower), and short enough that a word's reading never makes the lexicon trie
// deep enough to exhaust the stack of its recursive walks.
inline constexpr std::size_t kMaxWordBytes = 4096;

// Whether `text` may not be stored as a word or reading: it holds a control character or is
// longer than kMaxWordBytes.
bool unfit_for_word(std::string_view text);

// A signed 64-bit decimal with at most one sign ("+" or "-"), or none.
std::optional<std::int64_t> parse_i64(std::string_view cell);
// An unsigned 32-bit decimal with an optional leading "+", or none.
std::optional<std::uint32_t> parse_u32(std::string_view cell);

}  // namespace tavo::core
