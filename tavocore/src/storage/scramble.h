#pragma once
// Scrambled frequencies: a database may hold `tavodict_words.freq` XORed with a key stream that
// depends on the row's word and reading. A marker row in `db_meta` says so; its texts are kept
// obfuscated in the program so that they do not show in it as plain strings.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavo::core::obfuscate {

// The `db_meta` key (23 characters) and value (2 characters) of the scramble marker.
std::string scramble_marker_key();
std::string scramble_marker_value();

// The 32-bit value a frequency of (word, reading) is XORed with.
std::uint32_t key_stream(std::string_view word, std::string_view pinyin);

// XOR is its own inverse: the same call scrambles and unscrambles.
inline std::uint32_t scramble_freq(std::uint32_t freq, std::string_view word,
                                   std::string_view pinyin) {
    return freq ^ key_stream(word, pinyin);
}

}  // namespace tavo::core::obfuscate
