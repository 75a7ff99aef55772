/*
 * Defines the syllable table as an empty span and gives each syllable function a fixed answer: no
 * text is a syllable or jianpin, normalizing returns its input, and every cut or segmentation is
 * empty.
 */
#include "pinyin.h"
// placeholder until the syllable module lands
namespace tavo::core {
const std::span<const std::string_view> kSyllables;
bool is_valid_syllable(std::string_view) { return false; }
std::string_view normalize_syllable(std::string_view t) { return t; }
bool is_jianpin(std::string_view) { return false; }
std::vector<Span> parse_pinyin(std::string_view) { return {}; }
std::vector<Segmentation> segmentations(std::string_view, std::size_t) { return {}; }
std::vector<TokenSegmentation> segmentations_tokens(std::string_view) { return {}; }
std::vector<Segmentation> segmentations_with_partial(std::string_view) { return {}; }
}
