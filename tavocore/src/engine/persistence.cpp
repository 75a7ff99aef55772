#include "engine/persistence.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "engine/learning.h"
#include "engine/working_lexicon.h"
#include "lexicon/char_freq.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {

namespace {

// Learned inputs offer phrases of this many characters as they are typed.
constexpr std::size_t kPhraseMinChars = 3;
constexpr std::size_t kPhraseMaxChars = 8;
constexpr std::uint32_t kPhraseWeightMax = 10000;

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
            // Written before such words were refused; in memory they would break every export.
            if (unfit_for_word(row.text) || unfit_for_word(row.pinyin)) continue;
            model.counts.insert_or_assign(row.text, row.user_freq);
            trie.insert(row.pinyin, row.text, user_word_trie_freq(trie, row.text, row.pinyin),
                        true);
            engine.user_words.load(std::move(row.text), std::move(row.pinyin));
        }
    }
    // Each table read is also what the first flush writes its differences against.
    StoredLearning& stored = engine.stored;
    if (auto mappings = store.load_input_mappings(); mappings.ok()) {
        stored.input_mappings = to_ordered(std::move(mappings.value()));
        engine.input_mappings.replace(stored.input_mappings);
    }
    if (auto counts = store.load_pinyin_counts(); counts.ok()) {
        stored.pinyin_counts = to_ordered(std::move(counts.value()));
        model.pinyin_counts = stored.pinyin_counts;
    }
    if (auto pairs = store.load_bigram_counts(); pairs.ok()) {
        for (BigramRow& row : pairs.value()) {
            stored.bigrams[std::move(row.prev)].insert_or_assign(std::move(row.text), row.count);
        }
        model.change_bigrams() = stored.bigrams;
    }
    // The counts snapshot covers system words too, so it wins over the user-word counts.
    if (auto counts = store.load_counts(); counts.ok()) {
        for (CountRow& row : counts.value()) {
            if (unfit_for_word(row.text)) continue;
            stored.counts.insert_or_assign(std::move(row.text), row.count);
        }
        if (!stored.counts.empty()) model.counts = stored.counts;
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

// Calls `on_diff(key, now, before)` for every key whose value differs between two maps ordered
// alike, with null for the side that lacks it.
template <class Map, class OnDiff>
void diff_maps(const Map& now, const Map& before, OnDiff&& on_diff) {
    const auto less = now.key_comp();
    const typename Map::mapped_type* const none = nullptr;
    auto a = now.begin();
    auto b = before.begin();
    while (a != now.end() || b != before.end()) {
        if (b == before.end() || (a != now.end() && less(a->first, b->first))) {
            on_diff(a->first, &a->second, none);
            ++a;
        } else if (a == now.end() || less(b->first, a->first)) {
            on_diff(b->first, none, &b->second);
            ++b;
        } else {
            if (!(a->second == b->second)) on_diff(a->first, &a->second, &b->second);
            ++a;
            ++b;
        }
    }
}

CountChange count_change(std::string first, std::string second, const std::uint32_t* now,
                         const std::uint32_t* before) {
    if (now == nullptr) return {std::move(first), std::move(second), 0, true};
    const std::int64_t delta =
        std::int64_t{*now} - (before != nullptr ? std::int64_t{*before} : std::int64_t{0});
    return {std::move(first), std::move(second), delta, false};
}

// What the next flush writes: the pending user words, and how the learned counts differ from
// what the tables held when this engine last read or wrote them.
LearnedChanges collect_changes(const Engine& engine) {
    LearnedChanges changes;
    const UserWords& words = engine.user_words;
    changes.user_word_deletes.assign(words.pending_deletes().begin(),
                                     words.pending_deletes().end());
    for (const std::string& text : words.pending_upserts()) {
        // Single characters are never user words on disk.
        if (utf8::char_count(text) <= 1) continue;
        const std::string* reading = words.reading_of(text);
        changes.user_word_upserts.push_back(
            user_word_row(engine, text, reading ? *reading : std::string()));
    }

    const StoredLearning& stored = engine.stored;
    const FreqModel& model = engine.freq_model;
    changes.scales = stored.pending_scales;
    diff_maps(model.counts.map(), stored.counts,
              [&](const std::string& text, auto* now, auto* before) {
                  changes.counts.push_back(count_change(text, {}, now, before));
              });
    diff_maps(model.pinyin_counts.map(), stored.pinyin_counts,
              [&](const TextPair& key, auto* now, auto* before) {
                  changes.pinyin_counts.push_back(count_change(key.first, key.second, now, before));
              });
    diff_maps(
        engine.input_mappings.counts(), stored.input_mappings,
        [&](const TextPair& key, auto* now, auto* before) {
            changes.input_mappings.push_back(count_change(key.first, key.second, now, before));
        });
    static const CountMap kNone;
    diff_maps(model.bigrams(), stored.bigrams,
              [&](const std::string& prev, const CountMap* now, const CountMap* before) {
                  diff_maps(now ? *now : kNone, before ? *before : kNone,
                            [&](const std::string& text, auto* count, auto* old) {
                                changes.bigrams.push_back(count_change(prev, text, count, old));
                            });
              });
    return changes;
}

// After a successful flush the tables hold, as far as this engine knows, what memory holds.
void remember_written(Engine& engine) {
    StoredLearning& stored = engine.stored;
    stored.counts = engine.freq_model.counts.map();
    stored.pinyin_counts = engine.freq_model.pinyin_counts.map();
    stored.bigrams = engine.freq_model.bigrams();
    stored.input_mappings = engine.input_mappings.counts();
    stored.pending_scales = 0;
}

// Whether the file is still where it was opened; if it went, the store opens the file now at
// the path (creating it when missing), so that what is learned is not written into a file
// nobody can open again.
Status follow_the_file(Engine& engine) {
    Storage& store = *engine.storage;
    if (!store.file_replaced()) return {};
    const std::string path = store.path();
    std::cerr << "[flush] the database " << path
              << " was removed or replaced since it was opened; writing to the file now there\n";
    auto fresh = Storage::open(path);
    if (!fresh.ok()) return fresh.error();
    engine.storage.emplace(std::move(fresh.value()));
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
    const auto failed = [&](const sqlite::Error& error) {
        std::cerr << "[storage] cannot open " << path << ": " << error.message << " (SQLite "
                  << error.code << ")\n";
        return Result<Engine>(error);
    };
    auto store = Storage::open(path);
    if (!store.ok()) return failed(store.error());
    auto trie = load_system_trie(store.value());
    if (!trie.ok()) return failed(trie.error());

    // Its lexicons come from the table below, so the built-in one is not loaded.
    Engine engine{Dict()};
    engine.base_dict.reset();
    engine.storage.emplace(std::move(store.value()));
    // Clean-ups of every open; a failure (another process holding the write lock, say) leaves the
    // rows for the next one, and the rows are never loaded meanwhile.
    (void)engine.storage->clean_up_user_words_at_open();
    load_learned_state(engine, trie.value());
    (void)engine.storage->release_cache();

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
    auto done = follow_the_file(engine);
    if (done.ok()) done = engine.storage->write_learned(collect_changes(engine));
    if (!done.ok()) {
        // Nothing of this flush was written; all of it stays in memory for the next one.
        std::cerr << "[flush] not saved, kept for the next flush: " << done.error().message
                  << " (SQLite " << done.error().code << ")\n";
        return done.error();
    }
    engine.user_words.deletes_written();
    engine.user_words.upserts_written();
    remember_written(engine);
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
    return rebuild_dict(engine);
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
        if (unfit_for_word(row.text) || unfit_for_word(row.pinyin)) continue;
        engine.freq_model.counts.insert_or_assign(row.text, row.user_freq);
        engine.user_words.load(std::move(row.text), std::move(row.pinyin));
    }
    engine.freq_model.dirty = true;
    engine.stored.input_mappings = to_ordered(std::move(mappings.value()));
    engine.input_mappings.replace(engine.stored.input_mappings);
    // The counts snapshot on disk still holds the old user-word counts and wins at the next
    // open, so the new counts must be flushed.
    engine.dirty = true;
    return rebuild_dict(engine);
}

}  // namespace tavo::core
