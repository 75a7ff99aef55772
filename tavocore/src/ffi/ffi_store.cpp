// C functions of an engine over a database: opening, flushing and reloading, the system
// dictionary table, and the import, export and editing of dictionaries.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/dict_admin.h"
#include "engine/store_engine.h"
#include "ffi/guards.h"
#include "panic_log.h"
#include "storage/tsv.h"
#include "word_list_json.h"

using tavo::core::ffi::clamp_count;
using tavo::core::ffi::text_arg;
using tavo::core::ffi::to_owned;
namespace core = tavo::core;

namespace {

// True only for text that is present and not empty. Add and update require this of the word and
// reading they write. A delete and the old pair of an update accept empty text.
bool non_empty(const std::optional<std::string_view>& text) {
    return text && !text->empty();
}

}  // namespace

extern "C" {

// ---- opening, flushing, reloading

TavoEngine* tavo_engine_new_with_db(const char* path) noexcept {
    // Returns null when the path is not text or core::new_with_db fails. Otherwise the caller owns
    // the handle and releases it with tavo_engine_free.
    auto db_path = text_arg(path);
    if (!db_path) return nullptr;
    auto engine = core::new_with_db(std::string(*db_path));
    if (!engine.ok()) return nullptr;
    return new TavoEngine(std::move(engine.value()));
}

int32_t tavo_engine_flush(TavoEngine* engine) noexcept {
    // A null engine counts as nothing to flush and returns 0. Otherwise the result is 0 when flush
    // succeeds and -1 when it reports failure. The value -2 is handed to contain_panic together
    // with the "flush" label.
    if (engine == nullptr) return 0;
    return core::contain_panic("flush", -2,
                               [&] { return core::flush(engine->engine).ok() ? 0 : -1; });
}

int tavo_engine_is_dirty(TavoEngine* engine) noexcept {
    // A null engine reads as not dirty.
    return engine != nullptr && core::is_dirty(engine->engine) ? 1 : 0;
}

int32_t tavo_engine_reload_tavodict_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return -1;
    return core::reload_tavodict(engine->engine).ok() ? 0 : -1;
}

int64_t tavo_engine_flatten_freq_and_reload(TavoEngine* engine) noexcept {
    // The count is widened to int64_t. A null engine gives 0, the same as a count of zero.
    if (engine == nullptr) return 0;
    return static_cast<int64_t>(core::flatten_freq_and_reload(engine->engine));
}

int32_t tavo_engine_decrypt_db_if_needed(TavoEngine* engine) noexcept {
    // Returns 1 or 0 from the call's result, and -1 only for a null engine.
    if (engine == nullptr) return -1;
    return core::decrypt_db_if_needed(engine->engine) ? 1 : 0;
}

// ---- system dictionary table

int32_t tavo_engine_add_tavodict_word(TavoEngine* engine, const char* word, const char* pinyin,
                                      int64_t freq) noexcept {
    auto w = text_arg(word);
    auto p = text_arg(pinyin);
    // Both the word and the reading must be non-empty text. freq is passed on unchanged.
    if (engine == nullptr || !non_empty(w) || !non_empty(p)) return -1;
    return core::add_system_word(engine->engine, *w, *p, freq) ? 0 : -1;
}

int32_t tavo_engine_update_tavodict_word(TavoEngine* engine, const char* old_word,
                                         const char* old_pinyin, const char* new_word,
                                         const char* new_pinyin, int64_t freq) noexcept {
    auto ow = text_arg(old_word);
    auto op = text_arg(old_pinyin);
    auto nw = text_arg(new_word);
    auto np = text_arg(new_pinyin);
    // The old pair only has to be text and may be empty. The new pair must be non-empty.
    if (engine == nullptr || !ow || !op || !non_empty(nw) || !non_empty(np)) return -1;
    return core::update_system_word(engine->engine, *ow, *op, *nw, *np, freq) ? 0 : -1;
}

int32_t tavo_engine_delete_tavodict_word(TavoEngine* engine, const char* word,
                                         const char* pinyin) noexcept {
    auto w = text_arg(word);
    auto p = text_arg(pinyin);
    if (engine == nullptr || !w || !p) return -1;
    return core::delete_system_word(engine->engine, *w, *p) ? 0 : -1;
}

char* tavo_engine_get_tavodict_words(TavoEngine* engine, const char* filter, uint64_t limit,
                                     uint64_t offset) noexcept {
    // A null engine gives null. An engine without a store, or a failed listing, gives the empty
    // JSON array "[]", so every non-null result parses. The filter is passed on as text_arg's
    // optional without a check.
    if (engine == nullptr) return nullptr;
    auto& store = engine->engine.store;
    if (!store) return to_owned("[]");
    auto words = store->list_tavodict_words(text_arg(filter), limit, offset);
    if (!words.ok()) return to_owned("[]");
    std::vector<core::WordListEntry> entries;
    entries.reserve(words->size());
    for (const auto& word : words.value()) {
        // Each row is reshaped into a WordListEntry (simplified text, pinyin, freq) so
        // word_list_json can render it.
        entries.push_back({word.simplified, word.pinyin, word.freq});
    }
    return to_owned(core::word_list_json(entries));
}

int32_t tavo_engine_tavodict_count(TavoEngine* engine) noexcept {
    // Returns -1 when there is no engine, no store or a failed count. Otherwise the count is
    // narrowed through clamp_count.
    if (engine == nullptr || !engine->engine.store) return -1;
    auto count = engine->engine.store->tavodict_count();
    return count.ok() ? clamp_count(static_cast<std::uint64_t>(count.value())) : -1;
}

int32_t tavo_engine_tavodict_word_count(TavoEngine* engine, const char* filter) noexcept {
    if (engine == nullptr || !engine->engine.store) return -1;
    // Works like tavo_engine_tavodict_count, except that the count is limited to rows matching the
    // optional filter.
    auto count = engine->engine.store->tavodict_count_filtered(text_arg(filter));
    return count.ok() ? clamp_count(static_cast<std::uint64_t>(count.value())) : -1;
}

int32_t tavo_engine_sync_tavodict(TavoEngine* engine, const char* seed_path) noexcept {
    auto seed = text_arg(seed_path);
    // Returns 0 when sync_tavodict_from_builtin reports success and -1 otherwise, including for a
    // null engine or path.
    if (engine == nullptr || !seed) return -1;
    return core::sync_tavodict_from_builtin(engine->engine, std::string(*seed)) ? 0 : -1;
}

int tavo_engine_check_tavodict_sync_needed(TavoEngine* engine, const char* seed_path) noexcept {
    auto seed = text_arg(seed_path);
    // A null engine or path gives 0, which reads as no sync needed.
    if (engine == nullptr || !seed) return 0;
    return core::check_tavodict_sync_needed(engine->engine, std::string(*seed)) ? 1 : 0;
}

// ---- dictionary texts

char* tavo_engine_export_tavodict_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    return to_owned(core::export_tavodict(engine->engine));
}

int32_t tavo_engine_import_tavodict_dict(TavoEngine* engine, const char* text,
                                         int overwrite) noexcept {
    auto dictionary = text_arg(text);
    if (engine == nullptr || !dictionary) return -1;
    // A non-zero overwrite becomes true. The imported count goes through clamp_count, and the
    // result is -1 when import_tavodict gives no value.
    auto imported = core::import_tavodict(engine->engine, *dictionary, overwrite != 0);
    return imported ? clamp_count(*imported) : -1;
}

char* tavo_engine_export_user_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    return to_owned(core::export_user_dict(engine->engine));
}

int32_t tavo_engine_import_user_dict(TavoEngine* engine, const char* text, int merge) noexcept {
    auto dictionary = text_arg(text);
    if (engine == nullptr || !dictionary) return -1;
    // A non-zero merge becomes true. The result is -1 when the import fails, else the clamped
    // count of imported entries.
    auto imported = core::import_user_dict(engine->engine, *dictionary, merge != 0);
    return imported.ok() ? clamp_count(imported.value()) : -1;
}

void tavo_engine_import_user_words(TavoEngine* engine, const char* json, int merge) noexcept {
    auto text = text_arg(json);
    if (engine == nullptr || !text) return;
    // If parse_user_words_json rejects the JSON, nothing is imported and nothing is reported,
    // since this call returns nothing.
    if (auto rows = core::parse_user_words_json(*text)) {
        core::import_user_words(engine->engine, *rows, merge != 0);
    }
}

char* tavo_engine_get_user_words(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    const auto words = core::get_user_words(engine->engine);
    std::vector<core::WordListEntry> entries;
    entries.reserve(words.size());
    // The entry's third field is filled from user_freq, the user count, not from a lexicon
    // frequency.
    for (const auto& word : words) entries.push_back({word.text, word.pinyin, word.user_freq});
    return to_owned(core::word_list_json(entries));
}

char* tavo_engine_save_user_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    return to_owned(core::save_user_dict(engine->engine));
}

void tavo_engine_load_user_dict(TavoEngine* engine, const char* text) noexcept {
    auto counts = text_arg(text);
    if (engine == nullptr || !counts) return;
    core::load_user_dict(engine->engine, *counts);
}

// ---- user words

void tavo_engine_update_user_word(TavoEngine* engine, const char* text, const char* pinyin,
                                  int count) noexcept {
    auto word = text_arg(text);
    auto reading = text_arg(pinyin);
    if (engine == nullptr || !word || !reading) return;
    // A negative count becomes 0 before the unsigned conversion, so -5 is passed as 0 instead of
    // wrapping to a huge value.
    core::update_user_word(engine->engine, *word, *reading,
                           count < 0 ? 0 : static_cast<std::uint32_t>(count));
}

void tavo_engine_delete_user_word(TavoEngine* engine, const char* text) noexcept {
    auto word = text_arg(text);
    if (engine == nullptr || !word) return;
    core::delete_user_word(engine->engine, *word);
}

void tavo_engine_clear_user_words(TavoEngine* engine) noexcept {
    if (engine == nullptr) return;
    core::clear_user_words(engine->engine);
}

int32_t tavo_engine_cleanup_single_char_user_words(TavoEngine* engine) noexcept {
    if (engine == nullptr) return -1;
    // A null engine gives -1. Otherwise the number that cleanup_single_char_user_words reports is
    // narrowed with clamp_count.
    return clamp_count(core::cleanup_single_char_user_words(engine->engine));
}

void tavo_engine_clear_input_mappings(TavoEngine* engine) noexcept {
    if (engine == nullptr) return;
    core::clear_input_mappings(engine->engine);
}

}  // extern "C"
