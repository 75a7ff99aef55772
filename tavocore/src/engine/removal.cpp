#include "engine/removal.h"

#include <string>
#include <utility>

namespace tavo::core {
namespace {

// Drops every (text, reading) record of the text; keys are ordered by text first, so they are
// neighbours.
template <class Map>
bool erase_readings(Map& map, std::string_view text) {
    auto first = map.lower_bound(std::pair{text, std::string_view()});
    auto last = first;
    while (last != map.end() && last->first.first == text) ++last;
    const bool any = first != last;
    map.erase(first, last);
    return any;
}

// Pairs ending in the text, pairs starting with it, and previous texts left with no pair. A class
// token keeps its pairs with other words.
bool erase_pairs(FreqModel& model, std::string_view text) {
    bool any = false;
    BigramMap& bigrams = model.change_bigrams();
    for (auto& [prev, nexts] : bigrams) {
        if (auto it = nexts.find(text); it != nexts.end()) {
            nexts.erase(it);
            any = true;
        }
    }
    if (auto it = bigrams.find(text); it != bigrams.end()) {
        bigrams.erase(it);
        any = true;
    }
    std::erase_if(bigrams, [](const auto& entry) { return entry.second.empty(); });
    return any;
}

}  // namespace

void remove(Engine& engine, std::string_view text) {
    engine.dict.remove_by_text(text);
    if (engine.base_dict) engine.base_dict->remove_by_text(text);

    FreqModel& model = engine.freq_model;
    model.forget(text);
    const bool had_readings = erase_readings(model.pinyin_counts, text);
    erase_readings(model.pinyin_recency, text);
    if (had_readings) model.dirty = true;
    if (erase_pairs(model, text)) model.dirty = true;

    engine.blacklist.emplace(text);

    engine.input_mappings.erase_text(text);

    // Written at once, each on its own: a removal must hold even if the process dies before the
    // next flush. A failed statement leaves the in-memory removal standing.
    if (engine.storage) {
        (void)engine.storage->add_to_blacklist(text);
        (void)engine.storage->delete_tavodict_words_by_text(text);
        (void)engine.storage->delete_input_mappings_for_text(text);
    }

    // The stored user word row goes with the next flush.
    if (engine.user_words.erase(text)) engine.dirty = true;
}

}  // namespace tavo::core
