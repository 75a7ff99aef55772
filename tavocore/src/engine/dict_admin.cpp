/*
 * Carries out dictionary administration on an Engine. System-word edits go to the store's table
 * first and reach the queried `dict` only when that write succeeds. User-word edits change
 * `user_words`, `freq_model` and `dict` in memory and set dirty flags, so that a later flush
 * writes them. Imports pass their rows through `unfit` before any enter. With a store, pending
 * user words are written before the table changes and the user state is read back after it.
 */
#include "engine/dict_admin.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/persistence.h"
#include "engine/working_lexicon.h"
#include "storage/tavodict.h"
#include "storage/tsv.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {

namespace {

// The primary mark comes from `reading_primary_mark`; when it gives no answer the reading counts
// as primary.
TavoDictWord system_word(std::string_view word, std::string_view pinyin, std::int64_t freq) {
    return {std::string(word), std::string(pinyin), freq,
            reading_primary_mark(word, pinyin).value_or(true)};
}

// Mirrors a table row into `dict`, with its frequency converted by `stored_count`.
void insert_system_word(Engine& engine, const TavoDictWord& word) {
    engine.dict.insert(word.pinyin, word.simplified, stored_count(word.freq), word.is_primary);
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    // The sum is widened to 64 bits so it cannot wrap: 4,000,000,000 + 500,000,000 =
    // 4,500,000,000, which clamps to 4,294,967,295.
    const std::uint64_t sum = std::uint64_t{a} + b;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

// Sets a user word in memory and queues its row for the next flush.
void put_user_word(Engine& engine, const std::string& text, const std::string& reading,
                   std::uint32_t count) {
    // The count replaces any earlier one rather than adding to it; callers that merge pass in the
    // sum themselves.
    engine.freq_model.counts.insert_or_assign(text, count);
    engine.freq_model.dirty = true;
    engine.user_words.put(text, reading);
    // User words always go in as primary readings, with a trie frequency from
    // `user_word_trie_freq`.
    engine.dict.insert(reading, text, user_word_trie_freq(engine.dict, text, reading), true);
}

// A pair is refused when either its text or its reading is unfit.
bool unfit(std::string_view text, std::string_view reading) {
    return unfit_for_word(text) || unfit_for_word(reading);
}

// Drops the rows whose text or reading holds a control character or is too long, saying how
// many went: such a
// word could not be exported, named through the C interface or deleted again.
void drop_unfit_rows(std::vector<UserWordRow>& rows, const char* source) {
    // `std::erase_if` returns how many rows it removed, which is the number reported.
    const auto dropped =
        std::erase_if(rows, [](const UserWordRow& row) { return unfit(row.text, row.pinyin); });
    if (dropped > 0) {
        std::cerr << "[import] " << source << ": skipped " << dropped
                  << " word(s) whose text or reading holds a control character or is too long\n";
    }
}

}  // namespace

bool add_system_word(Engine& engine, std::string_view word, std::string_view pinyin,
                     std::int64_t freq) {
    // The pair is checked before the store is touched, so an unfit word never reaches the table.
    if (!engine.storage || unfit(word, pinyin)) return false;
    const TavoDictWord row = system_word(word, pinyin, freq);
    if (!engine.storage->add_tavodict_word(row).ok()) return false;
    insert_system_word(engine, row);
    return true;
}

bool update_system_word(Engine& engine, std::string_view old_word, std::string_view old_pinyin,
                        std::string_view word, std::string_view pinyin, std::int64_t freq) {
    if (!engine.storage || unfit(word, pinyin)) return false;
    const TavoDictWord row = system_word(word, pinyin, freq);
    // When the table update fails, `dict` is left alone, so the two do not diverge.
    if (!engine.storage->update_tavodict_word(old_word, old_pinyin, row).ok()) return false;
    // Removal is by text, so every reading of `old_word` goes, not only `old_pinyin`.
    engine.dict.remove_by_text(old_word);
    insert_system_word(engine, row);
    return true;
}

bool delete_system_word(Engine& engine, std::string_view word, std::string_view pinyin) {
    if (!engine.storage) return false;
    if (!engine.storage->delete_tavodict_word(word, pinyin).ok()) return false;
    engine.dict.remove_by_text(word);
    return true;
}

bool sync_tavodict_from_builtin(Engine& engine, const std::string& seed_path) {
    if (!engine.storage) return false;
    // Only the sync itself decides the result.
    if (!engine.storage->sync_tavodict_from_builtin(seed_path).ok()) return false;
    // Both are worth retrying at the next sync, never a reason to report failure.
    (void)engine.storage->record_tavodict_sync(seed_path);
    (void)engine.storage->backfill_user_pinyin_from_tavodict();
    return true;
}

bool check_tavodict_sync_needed(Engine& engine, const std::string& seed_path) {
    if (!engine.storage) return false;
    auto needed = engine.storage->tavodict_sync_needed(seed_path);
    // A failed check reads as "no sync needed".
    return needed.ok() && needed.value();
}

bool decrypt_db_if_needed(Engine& engine) {
    if (!engine.storage) return false;
    auto converted = engine.storage->decrypt_db_if_needed();
    return converted.ok() && converted.value();
}

std::string export_tavodict(Engine& engine) {
    if (!engine.storage) return {};
    auto text = engine.storage->export_tavodict_tsv();
    return text.ok() ? std::move(text.value()) : std::string();
}

std::optional<std::size_t> import_tavodict(Engine& engine, std::string_view text, bool overwrite) {
    // Without a store the result is an engaged 0, not nullopt. A failed import or a failed reload
    // both give nullopt.
    if (!engine.storage) return 0;
    auto imported = engine.storage->import_tavodict_tsv(text, overwrite);
    if (!imported.ok() || !reload_tavodict(engine).ok()) return std::nullopt;
    return imported.value();
}

std::vector<UserWordRow> get_user_words(const Engine& engine) {
    std::vector<UserWordRow> words;
    words.reserve(engine.user_words.size());
    for (const auto& [text, reading] : engine.user_words.readings()) {
        words.push_back(user_word_row(engine, text, reading));
    }
    // Sorting by `std::string` compares bytes, so the order is by UTF-8 byte value.
    std::sort(words.begin(), words.end(),
              [](const UserWordRow& a, const UserWordRow& b) { return a.text < b.text; });
    return words;
}

std::string export_user_dict(const Engine& engine) {
    return format_user_dict_tsv(get_user_words(engine));
}

Result<std::size_t> import_user_dict(Engine& engine, std::string_view text, bool merge) {
    std::vector<UserWordRow> rows = parse_user_dict_tsv(text);
    drop_unfit_rows(rows, "user dictionary text");
    if (engine.storage) {
        // Edits made before the import go to the table before it, or the re-read would lose them.
        if (auto done = write_pending_user_words(engine); !done.ok()) return done.error();
        if (auto done = engine.storage->import_user_words(rows, merge); !done.ok()) {
            return done.error();
        }
        if (auto done = reload_user_state(engine); !done.ok()) return done.error();
        // Counts the rows left after the unfit ones were dropped, whatever the merge did with
        // them.
        return rows.size();
    }
    if (!merge) {
        engine.user_words.reset();
        engine.freq_model = FreqModel{};
    }
    for (const UserWordRow& row : rows) {
        // One-character texts are skipped on this in-memory path only.
        if (utf8::char_count(row.text) <= 1) continue;
        // When merging, duplicates add up: an existing count of 3 plus a row of 2 stores 5.
        // Without merging, the base is 0, so a later duplicate row overwrites an earlier one.
        const std::uint32_t base = merge ? engine.freq_model.count(row.text) : 0;
        put_user_word(engine, row.text, row.pinyin, saturating_add(base, row.user_freq));
    }
    engine.dirty = true;
    // Reports the total number of user words, not the number of rows read.
    return engine.user_words.size();
}

void import_user_words(Engine& engine, std::vector<UserWordRow> rows, bool merge) {
    drop_unfit_rows(rows, "user words JSON");
    if (!merge) {
        engine.user_words.erase_all();
        engine.freq_model = FreqModel{};
    }
    for (const UserWordRow& row : rows) {
        // This always adds to the current count, so duplicate rows accumulate even without
        // `merge`. Unlike the text import, one-character texts are kept.
        put_user_word(engine, row.text, row.pinyin,
                      saturating_add(engine.freq_model.count(row.text), row.user_freq));
    }
    engine.dirty = true;
}

void update_user_word(Engine& engine, std::string_view text, std::string_view reading,
                      std::uint32_t count) {
    // Invalid UTF-8 is ignored without a message; only unfit pairs are reported.
    if (!utf8::is_valid(text) || !utf8::is_valid(reading)) return;
    if (unfit(text, reading)) {
        std::cerr
            << "[user words] not changed: the text or reading holds a control character or is too "
               "long\n";
        return;
    }
    // The old entry is removed first, so a changed reading does not leave the previous one in
    // `dict`.
    engine.dict.remove_by_text(text);
    put_user_word(engine, std::string(text), std::string(reading), count);
    engine.dirty = true;
}

void delete_user_word(Engine& engine, std::string_view text) {
    // `engine.dirty` is set only when a user word was actually erased. The lexicon entry and the
    // counts are dropped either way.
    if (engine.user_words.erase(text)) engine.dirty = true;
    engine.dict.remove_by_text(text);
    engine.freq_model.forget(text);
}

void clear_user_words(Engine& engine) {
    // The texts are collected before `erase_all`, because the fallback below still needs them.
    std::vector<std::string> texts;
    for (const auto& [text, reading] : engine.user_words.readings()) texts.push_back(text);
    engine.user_words.erase_all();
    engine.freq_model = FreqModel{};
    engine.dirty = true;
    if (auto rebuilt = rebuild_dict(engine); !rebuilt.ok()) {
        // The system words could not be read again; the cleared words still leave the lexicon.
        std::cerr << "[user words] lexicon not rebuilt: " << rebuilt.error().message << "\n";
        for (const std::string& text : texts) engine.dict.remove_by_text(text);
    }
}

std::size_t cleanup_single_char_user_words(Engine& engine) {
    if (!engine.storage) return 0;
    // Pending words are written first, so the cleanup sees them and the reload does not lose them.
    if (!write_pending_user_words(engine).ok()) return 0;
    auto removed = engine.storage->cleanup_single_char_user_words();
    if (!removed.ok()) return 0;
    // The rows are gone either way; a failed re-read leaves the last state in memory.
    (void)reload_user_state(engine);
    return removed.value();
}

void clear_input_mappings(Engine& engine) {
    engine.input_mappings.clear();
}

std::string save_user_dict(const Engine& engine) {
    // Only the counts are written; readings and recency are not part of this text.
    return format_counts_text(engine.freq_model.counts.map());
}

void load_user_dict(Engine& engine, std::string_view text) {
    FreqModel& model = engine.freq_model;
    CountMap counts = parse_counts_text(text);
    const auto dropped =
        std::erase_if(counts, [](const auto& entry) { return unfit_for_word(entry.first); });
    model.counts = std::move(counts);
    if (dropped > 0) {
        std::cerr << "[import] counts text: skipped " << dropped
                  << " line(s) whose text holds a control character or is too long\n";
    }
    model.recency.clear();
    // The model is marked clean here, while each counted text is queued as a user-word write and
    // the engine is marked dirty.
    model.dirty = false;
    for (const auto& [word, count] : model.counts) engine.user_words.queue_write(word);
    engine.dirty = true;
}

}  // namespace tavo::core
