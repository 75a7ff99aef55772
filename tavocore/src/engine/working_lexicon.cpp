#include "engine/working_lexicon.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "lexicon/builtin_lexicon.h"
#include "lexicon/char_freq.h"

namespace tavo::core {

Result<Dict> load_system_trie(Storage& store) {
    auto rows = store.tavodict_count();
    if (!rows.ok()) return rows.error();
    Dict trie;
    if (rows.value() == 0) {
        trie.load_from_text(kBuiltinLexicon);
        return trie;
    }
    trie.reserve(static_cast<std::size_t>(rows.value()));
    auto read = store.each_trie_row(
        [&](const TrieRow& row) { trie.insert(row.pinyin, row.word, row.freq, row.is_primary); });
    if (!read.ok()) return read.error();
    return trie;
}

Status rebuild_dict(Engine& engine) {
    if (engine.storage) {
        auto trie = load_system_trie(*engine.storage);
        if (!trie.ok()) return trie.error();
        engine.dict = std::move(trie.value());
    } else if (engine.base_dict) {
        engine.dict = *engine.base_dict;
    }
    // Sorted, so that words of equal frequency land in the same order on every rebuild.
    std::vector<std::pair<std::string_view, std::string_view>> words(
        engine.user_words.readings().begin(), engine.user_words.readings().end());
    std::sort(words.begin(), words.end());
    for (const auto& [text, reading] : words) {
        engine.dict.insert(reading, text, user_word_trie_freq(engine.dict, text, reading), true);
    }
    return {};
}

std::uint32_t user_word_trie_freq(const Dict& dict, std::string_view text,
                                  std::string_view reading) {
    if (auto freq = dict.find_freq(reading, text)) return *freq;
    return std::max<std::uint32_t>(compute_freq(text), 1);
}

}  // namespace tavo::core
