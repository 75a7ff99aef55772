// C functions over the system dictionary table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "capi/word_list_json.h"
#include "engine/dict_admin.h"

using tavo::core::ffi::clamp_count;
using tavo::core::ffi::text_arg;
using tavo::core::ffi::to_owned;
namespace core = tavo::core;

namespace {

// True only when text_arg accepted the text and it has at least one byte.
bool non_empty(const std::optional<std::string_view>& text) {
    return text && !text->empty();
}

// A filter that may be NULL (no filter) but, when given, must be UTF-8: the outer optional is
// empty for a filter that is not, so that the caller fails instead of listing everything.
std::optional<std::optional<std::string_view>> optional_filter(const char* filter) {
    // NULL means no filter: an engaged outer optional holding an empty inner one.
    if (filter == nullptr) return std::optional<std::string_view>();
    auto text = text_arg(filter);
    // Text that text_arg rejects empties the outer optional, so callers fail instead of treating
    // it as no filter.
    if (!text) return std::nullopt;
    return text;
}

}  // namespace

extern "C" {

// Both word and pinyin must be non-empty. freq is passed on unchecked. The result is 0 on success
// and -1 otherwise.
int32_t tavo_engine_add_tavodict_word(TavoEngine* engine, const char* word, const char* pinyin,
                                      int64_t freq) noexcept {
    auto w = text_arg(word);
    auto p = text_arg(pinyin);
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
    // The old word and pinyin need only be accepted and may be empty; the new ones must be
    // non-empty.
    if (engine == nullptr || !ow || !op || !non_empty(nw) || !non_empty(np)) return -1;
    return core::update_system_word(engine->engine, *ow, *op, *nw, *np, freq) ? 0 : -1;
}

int32_t tavo_engine_delete_tavodict_word(TavoEngine* engine, const char* word,
                                         const char* pinyin) noexcept {
    auto w = text_arg(word);
    auto p = text_arg(pinyin);
    // Empty texts are accepted here; whether they match anything is up to delete_system_word.
    if (engine == nullptr || !w || !p) return -1;
    return core::delete_system_word(engine->engine, *w, *p) ? 0 : -1;
}

// NULL is returned only for a NULL engine or a rejected filter. With no storage, or when the
// listing fails, the result is "[]", the same as an empty match. limit and offset go straight to
// list_tavodict_words.
char* tavo_engine_get_tavodict_words(TavoEngine* engine, const char* filter, uint64_t limit,
                                     uint64_t offset) noexcept {
    auto wanted = optional_filter(filter);
    if (engine == nullptr || !wanted) return nullptr;
    auto& store = engine->engine.storage;
    if (!store) return to_owned("[]");
    auto words = store->list_tavodict_words(*wanted, limit, offset);
    if (!words.ok()) return to_owned("[]");
    std::vector<core::WordListEntry> entries;
    entries.reserve(words->size());
    // The entries hold string_views into `words`, which stays alive until word_list_json has built
    // its copy.
    for (const auto& word : words.value()) {
        entries.push_back({word.simplified, word.pinyin, word.freq});
    }
    return to_owned(core::word_list_json(entries));
}

int32_t tavo_engine_tavodict_count(TavoEngine* engine) noexcept {
    // Without an open storage there is nothing to count, so the result is -1.
    if (engine == nullptr || !engine->engine.storage) return -1;
    auto count = engine->engine.storage->tavodict_count();
    // The 64-bit count is narrowed to int32 by clamp_count; a failed count gives -1.
    return count.ok() ? clamp_count(static_cast<std::uint64_t>(count.value())) : -1;
}

int32_t tavo_engine_tavodict_word_count(TavoEngine* engine, const char* filter) noexcept {
    auto wanted = optional_filter(filter);
    if (engine == nullptr || !wanted || !engine->engine.storage) return -1;
    // A NULL filter arrives as an empty inner optional.
    auto count = engine->engine.storage->tavodict_count_filtered(*wanted);
    return count.ok() ? clamp_count(static_cast<std::uint64_t>(count.value())) : -1;
}

int32_t tavo_engine_sync_tavodict(TavoEngine* engine, const char* seed_path) noexcept {
    auto seed = text_arg(seed_path);
    if (engine == nullptr || !seed) return -1;
    // Returns 0 on success and -1 on a bad argument or a failed sync.
    return core::sync_tavodict_from_builtin(engine->engine, std::string(*seed)) ? 0 : -1;
}

int tavo_engine_check_tavodict_sync_needed(TavoEngine* engine, const char* seed_path) noexcept {
    auto seed = text_arg(seed_path);
    if (engine == nullptr || !seed) return 0;
    // Returns 1 when a sync is needed. Both "not needed" and a NULL engine or rejected seed path
    // give 0.
    return core::check_tavodict_sync_needed(engine->engine, std::string(*seed)) ? 1 : 0;
}

}  // extern "C"
