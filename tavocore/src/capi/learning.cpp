// C functions of learning: commits, taught words, word pairs, the periodic scaling, the learning
// settings and removal.
#include "engine/learning.h"
#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/removal.h"

using tavo::core::ffi::text_arg;

extern "C" {

// A bare commit passes an empty input, no pinyin, and always updates the context.
void tavo_engine_commit(TavoEngine* engine, const char* text) noexcept {
    auto committed = text_arg(text);
    if (engine == nullptr || !committed) return;
    tavo::core::commit(engine->engine, "", *committed, std::nullopt, true);
}

// A NULL or rejected input becomes the empty string. A rejected pinyin reaches commit as an empty
// optional instead of cancelling the commit. Only the text is required, and any nonzero
// update_context counts as true.
void tavo_engine_commit_with_pinyin(TavoEngine* engine, const char* text, const char* pinyin,
                                    const char* input, int update_context) noexcept {
    auto committed = text_arg(text);
    if (engine == nullptr || !committed) return;
    tavo::core::commit(engine->engine, text_arg(input).value_or(""), *committed, text_arg(pinyin),
                       update_context != 0);
}

// Same argument rules as tavo_engine_commit_with_pinyin; any nonzero solidify counts as true.
void tavo_engine_commit_with_solidify(TavoEngine* engine, const char* text, const char* pinyin,
                                      const char* input, int update_context,
                                      int solidify) noexcept {
    auto committed = text_arg(text);
    if (engine == nullptr || !committed) return;
    tavo::core::commit_with_solidify(engine->engine, text_arg(input).value_or(""), *committed,
                                     text_arg(pinyin), update_context != 0, solidify != 0);
}

// Unlike the commits, both the word and its reading are required; either one missing or rejected
// makes the call do nothing.
void tavo_engine_learn(TavoEngine* engine, const char* text, const char* pinyin) noexcept {
    auto word = text_arg(text);
    auto reading = text_arg(pinyin);
    if (engine == nullptr || !word || !reading) return;
    tavo::core::learn(engine->engine, *word, *reading);
}

// The weight goes to the frequency model unchanged: no range check is made here, so zero or
// negative weights pass through.
void tavo_engine_record_bigram_weighted(TavoEngine* engine, const char* prev, const char* next,
                                        int weight) noexcept {
    auto first = text_arg(prev);
    auto second = text_arg(next);
    if (engine == nullptr || !first || !second) return;
    engine->engine.freq_model.record_bigram_weighted(*first, *second, weight);
}

void tavo_engine_recompute_modulators(TavoEngine* engine) noexcept {
    if (engine != nullptr) tavo::core::recompute_modulators(engine->engine);
}

// The threshold is stored as given, with no bounds check.
void tavo_engine_set_auto_solidify_threshold(TavoEngine* engine, uint32_t threshold) noexcept {
    if (engine != nullptr) engine->engine.auto_solidify_threshold = threshold;
}

// Any nonzero value enables input mapping; zero disables it.
void tavo_engine_set_input_mapping_enabled(TavoEngine* engine, int enabled) noexcept {
    if (engine != nullptr) engine->engine.input_mapping_enabled = enabled != 0;
}

// Removal is by text alone: no reading is passed.
void tavo_engine_remove(TavoEngine* engine, const char* text) noexcept {
    auto removed = text_arg(text);
    if (engine == nullptr || !removed) return;
    tavo::core::remove(engine->engine, *removed);
}

}  // extern "C"
