#pragma once
// Row shape of the `user_words` table: words the user made or changed.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/stats.h"

namespace tavo::core {

struct UserWordRow {
    std::string text;
    std::string pinyin;  // may be empty: no reading recorded
    std::uint32_t user_freq = 1;
};

// Everything one flush writes, applied in one transaction: all of it or none.
struct LearnedChanges {
    std::vector<std::string> user_word_deletes;
    std::vector<UserWordRow> user_word_upserts;
    // Times every stored count, per-reading count and input mapping is scaled down first.
    std::uint32_t scales = 0;
    std::vector<CountChange> counts;          // user_counts: first = text
    std::vector<CountChange> pinyin_counts;   // first = text, second = reading
    std::vector<CountChange> bigrams;         // first = previous text, second = text
    std::vector<CountChange> input_mappings;  // first = typed input, second = text
};

}  // namespace tavo::core
