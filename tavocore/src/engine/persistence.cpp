#include "engine/persistence.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/learning.h"
#include "engine/working_lexicon.h"
#include "lexicon/builtin_lexicon.h"
#include "lexicon/char_freq.h"
#include "text/utf8.h"

namespace tavo::core {

namespace {

// Learned inputs offer phrases of this many characters as they are typed.
constexpr std::size_t kPhraseMinChars = 3;
constexpr std::size_t kPhraseMaxChars = 8;
constexpr std::uint32_t kPhraseWeightMax = 10000;

// The system words: the table's rows highest frequency first, or the built-in lexicon while the
// table is empty.
Result<Dict> load_system_trie(Storage& store) {
    auto empty = store.tavodict_is_empty();
    if (!empty.ok()) return empty.error();
    Dict trie;
    if (empty.value()) {
        trie.load_from_text(kBuiltinLexicon);
        return trie;
    }
    auto rows = store.load_all_for_trie();
    if (!rows.ok()) return rows.error();
    trie.reserve(rows.value().size());
    for (const TrieRow& row : rows.value())
        trie.insert(row.pinyin, row.word, row.freq, row.is_primary);
    return trie;
}

InputMappings::Counts to_ordered(PairCountMap pairs) {
    InputMappings::Counts ordered;
    for (auto& [key, count] : pairs) ordered.emplace(key, count);
    return ordered;
}

void build_phrase_mappings(Engine& engine) {
    engine.phrase_mappings.clear();
    for (const auto& [key, count] : engine.input_mappings.counts()) {
        const auto& [input, text] = key;
        if (count == 0 || input.empty()) continue;
        const std::size_t chars = utf8::char_count(text);
        if (chars < kPhraseMinChars || chars > kPhraseMaxChars) continue;
        const std::uint64_t weight = 1000ULL * count + 1000;
        engine.phrase_mappings[input].emplace_back(
            text, static_cast<std::uint32_t>(std::min<std::uint64_t>(weight, kPhraseWeightMax)));
    }
}

// Loads the learned tables; a table that cannot be read starts empty.
void load_learned_state(Engine& engine, Dict& trie) {
    Storage& store = *engine.storage;
    FreqModel& model = engine.freq_model;
    if (auto words = store.load_user_words(); words.ok()) {
        for (UserWordRow& row : words.value()) {
            if (utf8::char_count(row.text) <= 1) continue;
            model.counts.insert_or_assign(row.text, row.user_freq);
            trie.insert(row.pinyin, row.text, user_word_trie_freq(trie, row.text, row.pinyin),
                        true);
            engine.user_words.load(std::move(row.text), std::move(row.pinyin));
        }
    }
    if (auto mappings = store.load_input_mappings(); mappings.ok()) {
        engine.input_mappings.replace(to_ordered(std::move(mappings.value())));
    }
    if (auto counts = store.load_pinyin_counts(); counts.ok()) {
        model.pinyin_counts = to_ordered(std::move(counts.value()));
    }
    if (auto pairs = store.load_bigram_counts(); pairs.ok()) {
        for (BigramRow& row : pairs.value()) {
            model.bigrams[std::move(row.prev)].insert_or_assign(std::move(row.text), row.count);
        }
    }
    // The counts snapshot covers system words too, so it wins over the user-word counts.
    if (auto counts = store.load_counts(); counts.ok() && !counts->empty()) {
        model.counts.clear();
        for (CountRow& row : counts.value()) {
            model.counts.insert_or_assign(std::move(row.text), row.count);
        }
    }
    model.dirty = false;
    build_phrase_mappings(engine);
    if (auto blacklist = store.load_blacklist(); blacklist.ok()) {
        engine.blacklist = std::move(blacklist.value());
    }
}

template <class Set>
std::vector<std::string> to_vector(const Set& texts) {
    return {texts.begin(), texts.end()};
}

Status write_snapshots(Engine& engine) {
    Storage& store = *engine.storage;
    const FreqModel& model = engine.freq_model;

    std::vector<InputMappingRow> mappings;
    mappings.reserve(engine.input_mappings.counts().size());
    for (const auto& [key, count] : engine.input_mappings.counts()) {
        mappings.push_back({key.first, key.second, count});
    }
    if (auto done = store.replace_input_mappings(mappings); !done.ok()) return done.error();

    std::vector<PinyinCountRow> readings;
    readings.reserve(model.pinyin_counts.size());
    for (const auto& [key, count] : model.pinyin_counts) {
        readings.push_back({key.first, key.second, count});
    }
    if (auto done = store.replace_pinyin_counts(readings); !done.ok()) return done.error();

    std::vector<BigramRow> pairs;
    for (const auto& [prev, nexts] : model.bigrams) {
        for (const auto& [text, count] : nexts) pairs.push_back({prev, text, count});
    }
    if (auto done = store.replace_bigram_counts(pairs); !done.ok()) return done.error();

    std::vector<CountRow> counts;
    counts.reserve(model.counts.size());
    for (auto& [text, count] : model.counts_snapshot()) counts.push_back({std::move(text), count});
    if (auto done = store.replace_counts(counts); !done.ok()) return done.error();
    return {};
}

}  // namespace

UserWordRow user_word_row(const Engine& engine, std::string text, std::string reading) {
    const auto count = engine.freq_model.counts.find(text);
    const std::uint32_t uses = count == engine.freq_model.counts.end() ? 1 : count->second;
    return {std::move(text), std::move(reading), uses};
}

Status write_pending_user_words(Engine& engine) {
    if (!engine.storage) return {};
    Storage& store = *engine.storage;
    UserWords& words = engine.user_words;
    if (!words.pending_deletes().empty()) {
        auto done = store.delete_user_words_batch(to_vector(words.pending_deletes()));
        // Kept pending on failure, so that a busy or full disk only delays the write.
        if (!done.ok()) return done.error();
        words.deletes_written();
    }
    if (!words.pending_upserts().empty()) {
        std::vector<UserWordRow> rows;
        for (const std::string& text : words.pending_upserts()) {
            // Single characters are never user words on disk.
            if (utf8::char_count(text) <= 1) continue;
            const std::string* reading = words.reading_of(text);
            rows.push_back(user_word_row(engine, text, reading ? *reading : std::string()));
        }
        auto done = store.upsert_user_words_batch(rows);
        if (!done.ok()) return done.error();
        words.upserts_written();
    }
    return {};
}

Result<Engine> new_with_db(const std::string& path) {
    auto store = Storage::open(path);
    if (!store.ok()) return store.error();
    auto trie = load_system_trie(store.value());
    if (!trie.ok()) return trie.error();

    // Its lexicons come from the table below, so the built-in one is not loaded.
    Engine engine{Dict()};
    engine.storage.emplace(std::move(store.value()));
    // Clean-ups of every open; a failure leaves the rows for the next one.
    (void)engine.storage->cleanup_single_char_user_words();
    (void)engine.storage->backfill_user_pinyin_from_tavodict();
    load_learned_state(engine, trie.value());

    engine.base_dict = trie.value();
    engine.dict = std::move(trie.value());
    // Also marks the engine dirty, so the first flush writes every snapshot table.
    recompute_modulators(engine);
    return Result<Engine>(std::move(engine));
}

Status flush(Engine& engine) {
    if (!engine.storage) return {};
    if (!engine.user_words.has_pending() && !engine.input_mappings.dirty() && !engine.dirty) {
        engine.freq_model.dirty = false;
        return {};
    }
    if (auto done = write_pending_user_words(engine); !done.ok()) return done.error();
    if (auto done = write_snapshots(engine); !done.ok()) return done.error();
    engine.freq_model.dirty = false;
    engine.input_mappings.saved();
    engine.dirty = false;
    return {};
}

bool is_dirty(const Engine& engine) {
    return engine.dirty || engine.input_mappings.dirty() || engine.freq_model.dirty;
}

Status reload_tavodict(Engine& engine) {
    if (!engine.storage) return {};
    auto trie = load_system_trie(*engine.storage);
    if (!trie.ok()) return trie.error();
    engine.base_dict = std::move(trie.value());
    rebuild_dict(engine);
    return {};
}

std::size_t flatten_freq_and_reload(Engine& engine) {
    if (!engine.storage) return 0;
    auto flattened = engine.storage->ensure_freq_flattened();
    if (!flattened.ok() || flattened.value() == 0) return 0;
    // The rows are flattened either way; a failed re-read keeps the old tries.
    (void)reload_tavodict(engine);
    return flattened.value();
}

Status reload_user_state(Engine& engine) {
    if (!engine.storage) return {};
    auto words = engine.storage->load_user_words();
    if (!words.ok()) return words.error();
    auto mappings = engine.storage->load_input_mappings();
    if (!mappings.ok()) return mappings.error();

    // Only the user words' counts come from the table; word pairs, per-reading counts and the
    // counts of other texts are learned data the table does not hold.
    engine.user_words.reset();
    for (UserWordRow& row : words.value()) {
        engine.freq_model.counts.insert_or_assign(row.text, row.user_freq);
        engine.user_words.load(std::move(row.text), std::move(row.pinyin));
    }
    engine.freq_model.dirty = true;
    engine.input_mappings.replace(to_ordered(std::move(mappings.value())));
    rebuild_dict(engine);
    // The counts snapshot on disk still holds the old user-word counts and wins at the next
    // open, so the new counts must be flushed.
    engine.dirty = true;
    return {};
}

}  // namespace tavo::core
