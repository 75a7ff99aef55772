#pragma once
// How common a character or a word is, and which reading of a polyphonic character is primary.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo::core {

std::optional<std::uint32_t> char_freq(char32_t c);
std::optional<std::uint32_t> word_freq(std::string_view word);
// Estimated frequency (at most 10,000) of a word that arrives without one; an empty word gives 0.
std::uint32_t compute_freq(std::string_view word);
bool is_primary_reading(char32_t c, std::string_view reading);

}  // namespace tavo::core
