// C functions of the dictionary texts and the user words: import, export and editing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "capi/word_list_json.h"
#include "engine/dict_admin.h"
#include "storage/tsv.h"
#include "storage/user_words_json.h"

using tavo::core::ffi::clamp_count;
using tavo::core::ffi::text_arg;
using tavo::core::ffi::to_owned;
namespace core = tavo::core;

extern "C" {

// Returns a caller-owned copy of the exported text, or NULL for a NULL engine or when the text
// holds a NUL byte or is not valid UTF-8.
char* tavo_engine_export_tavodict_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    return to_owned(core::export_tavodict(engine->engine));
}

int32_t tavo_engine_import_tavodict_dict(TavoEngine* engine, const char* text,
                                         int overwrite) noexcept {
    auto dictionary = text_arg(text);
    if (engine == nullptr || !dictionary) return -1;
    auto imported = core::import_tavodict(engine->engine, *dictionary, overwrite != 0);
    // An empty optional means the import failed; a count over the int32 range is clamped, so
    // 3000000000 rows report 2147483647.
    return imported ? clamp_count(*imported) : -1;
}

char* tavo_engine_export_user_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    // Follows the same NULL rules as the dictionary export above.
    return to_owned(core::export_user_dict(engine->engine));
}

int32_t tavo_engine_import_user_dict(TavoEngine* engine, const char* text, int merge) noexcept {
    auto dictionary = text_arg(text);
    if (engine == nullptr || !dictionary) return -1;
    auto imported = core::import_user_dict(engine->engine, *dictionary, merge != 0);
    // Any nonzero merge is passed as true; on failure, a NULL engine or text that is not UTF-8 the
    // result is -1.
    return imported.ok() ? clamp_count(imported.value()) : -1;
}

void tavo_engine_import_user_words(TavoEngine* engine, const char* json, int merge) noexcept {
    auto text = text_arg(json);
    if (engine == nullptr || !text) return;
    // Reports nothing: JSON that parse_user_words_json rejects is dropped silently, as are NULL
    // arguments.
    if (auto rows = core::parse_user_words_json(*text)) {
        core::import_user_words(engine->engine, std::move(*rows), merge != 0);
    }
}

char* tavo_engine_get_user_words(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    const auto words = core::get_user_words(engine->engine);
    std::vector<core::WordListEntry> entries;
    entries.reserve(words.size());
    // Copies text, pinyin and user_freq into entries in the order get_user_words returns them; the
    // reserve keeps the vector from regrowing.
    for (const auto& word : words) entries.push_back({word.text, word.pinyin, word.user_freq});
    return to_owned(core::word_list_json(entries));
}

char* tavo_engine_save_user_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return nullptr;
    // The saved text comes back as a caller-owned copy, or NULL under the same rules as the
    // exports.
    return to_owned(core::save_user_dict(engine->engine));
}

void tavo_engine_load_user_dict(TavoEngine* engine, const char* text) noexcept {
    auto counts = text_arg(text);
    if (engine == nullptr || !counts) return;
    // Invalid text or a NULL engine leaves the stored counts untouched, with no status returned.
    core::load_user_dict(engine->engine, *counts);
}

void tavo_engine_update_user_word(TavoEngine* engine, const char* text, const char* pinyin,
                                  int count) noexcept {
    auto word = text_arg(text);
    auto reading = text_arg(pinyin);
    if (engine == nullptr || !word || !reading) return;
    // Negative counts are turned into 0 first, since casting -1 straight to uint32 would give
    // 4294967295.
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
    // Returns the number of words removed, clamped to int32; -1 only for a NULL engine.
    return clamp_count(core::cleanup_single_char_user_words(engine->engine));
}

void tavo_engine_clear_input_mappings(TavoEngine* engine) noexcept {
    if (engine == nullptr) return;
    // A NULL engine makes this a no-op.
    core::clear_input_mappings(engine->engine);
}

}  // extern "C"
