#pragma once
// The system dictionary table `tavodict_words`: its row shape and the pure rules the store
// applies to it (search pattern, frequency tiers, primary marks).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo::core {

struct TavoDictWord {
    std::string simplified;
    std::string pinyin;
    std::int64_t freq = 0;  // as stored
    bool is_primary = true;
};

// A row reduced for the lexicon tries, frequency already unscrambled and bounded. Its texts are
// the store's own, valid only while it is being handed over.
struct TrieRow {
    std::string_view pinyin;
    std::string_view word;
    std::uint32_t freq = 0;
    bool is_primary = true;
};

// Frequencies above this are taken as damaged and read as kDamagedFreq instead.
inline constexpr std::uint32_t kPlausibleFreqMax = 10000;
inline constexpr std::uint32_t kDamagedFreq = 100;

inline std::uint32_t plausible_freq(std::uint32_t freq) {
    return freq > kPlausibleFreqMax ? kDamagedFreq : freq;
}

// The four-tier value a stored frequency is flattened to: 500, 300, 200 or 100.
std::int64_t flattened_freq(std::int64_t freq);

// The LIKE pattern (with ESCAPE '\') that finds `filter` literally anywhere in a text.
std::string like_pattern(std::string_view filter);

// Primary mark of `word` read as `pinyin`: the primary-reading test of its first character and
// the reading's first whitespace-separated token; absent when the word has no character or the
// reading has no token (or either is not valid UTF-8).
std::optional<bool> reading_primary_mark(std::string_view word, std::string_view pinyin);

}  // namespace tavo::core
