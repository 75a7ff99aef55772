/*
 * Each frequency lookup gives an empty optional, compute_freq gives 0, and every reading counts as
 * primary.
 */
#include "char_freq.h"
// placeholder until the character module lands
namespace tavo::core {
std::optional<std::uint32_t> char_freq(char32_t) { return {}; }
std::optional<std::uint32_t> word_freq(std::string_view) { return {}; }
std::uint32_t compute_freq(std::string_view) { return 0; }
bool is_primary_reading(char32_t, std::string_view) { return true; }
}
