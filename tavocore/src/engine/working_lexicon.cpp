#include "engine/working_lexicon.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "lexicon/char_freq.h"

namespace tavo::core {

void rebuild_dict(Engine& engine) {
    engine.dict = engine.base_dict;
    // Sorted, so that words of equal frequency land in the same order on every rebuild.
    std::vector<std::pair<std::string_view, std::string_view>> words(
        engine.user_words.readings().begin(), engine.user_words.readings().end());
    std::sort(words.begin(), words.end());
    for (const auto& [text, reading] : words) {
        engine.dict.insert(reading, text, user_word_trie_freq(engine.dict, text, reading), true);
    }
}

std::uint32_t user_word_trie_freq(const Dict& dict, std::string_view text,
                                  std::string_view reading) {
    if (auto freq = dict.find_freq(reading, text)) return *freq;
    return std::max<std::uint32_t>(compute_freq(text), 1);
}

}  // namespace tavo::core
