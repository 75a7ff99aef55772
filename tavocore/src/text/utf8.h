#pragma once
// The one place that understands UTF-8: every entry point validates its texts here first.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::core::utf8 {

// Strict validation: no overlongs, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view text);

// Byte length of the sequence announced by a lead byte (1 for a stray continuation byte).
std::size_t sequence_length(unsigned char lead);

// Number of scalar values; the text must be valid.
std::size_t char_count(std::string_view text);

// Decodes the scalar at `pos` and advances `pos` past it; the text must be valid.
char32_t next(std::string_view text, std::size_t& pos);

std::vector<char32_t> decode(std::string_view text);
void append(std::string& out, char32_t c);
std::string encode(char32_t c);

// The first scalar value, or U+0000 for an empty text.
char32_t first_char(std::string_view text);

// The characters [from, from + count) counted in scalar values, clamped to the text.
std::string_view slice_chars(std::string_view text, std::size_t from, std::size_t count);

}  // namespace tavo::core::utf8
