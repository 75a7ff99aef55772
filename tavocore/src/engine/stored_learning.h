#pragma once
// What the learned tables held when this engine last read or wrote them. A flush writes only how
// memory differs from this record, as increments and deletions, so that what another process
// wrote to the same tables in between is added to instead of overwritten.
#include <cstdint>
#include <map>
#include <string>

#include "engine/input_mappings.h"
#include "lexicon/freq.h"
#include "text/text_keys.h"

namespace tavo::core {

struct StoredLearning {
    CountMap counts;                                                // user_counts
    std::map<TextPair, std::uint32_t, TextPairLess> pinyin_counts;  // user_pinyin_counts
    std::map<std::string, CountMap, TextLess> bigrams;              // user_bigram_counts
    InputMappings::Counts input_mappings;                           // user_input_mappings
    // Times the counts were scaled down since the last flush. The record is scaled with memory,
    // and the flush scales the stored rows as often before it adds the differences, so that the
    // scaling reaches other processes' counts too and is never mistaken for a decrement.
    std::uint32_t pending_scales = 0;

    // Scales the record as memory was scaled.
    template <class Scale>
    void scaled(Scale&& scale) {
        for (auto& [text, count] : counts) count = scale(count);
        for (auto& [key, count] : pinyin_counts) count = scale(count);
        for (auto& [key, count] : input_mappings) count = scale(count);
        ++pending_scales;
    }
};

}  // namespace tavo::core
