// C functions of the candidate path: processing, features, the syllable services and the
// correction settings.
#include <algorithm>
#include <string>

#include "engine/pipeline.h"
#include "engine/process.h"
#include "ffi/guards.h"

using tavo::core::ffi::text_arg;
using tavo::core::ffi::to_owned;

extern "C" {

char* tavo_engine_process(TavoEngine* engine, const char* input) noexcept {
    auto text = text_arg(input);
    // Returns null when the engine is null or text_arg yields no text; otherwise it returns the
    // JSON text from candidate_json, handed out through to_owned.
    if (engine == nullptr || !text) return nullptr;
    return to_owned(tavo::core::candidate_json(tavo::core::process(engine->engine, *text)));
}

char* tavo_engine_extract_features(TavoEngine* engine, const char* input) noexcept {
    auto text = text_arg(input);
    if (engine == nullptr || !text) return nullptr;
    return to_owned(tavo::core::features_json(tavo::core::extract_features(engine->engine, *text)));
}

void tavo_engine_clear_context(TavoEngine* engine) noexcept {
    if (engine != nullptr) tavo::core::clear_context(engine->engine);
}

int tavo_engine_is_complete_pinyin(TavoEngine* engine, const char* input) noexcept {
    auto text = text_arg(input);
    if (engine == nullptr || !text) return 0;
    // Returns 1 or 0. A null engine or input gives 0, the same answer as incomplete input.
    return tavo::core::is_complete_pinyin(engine->engine, *text) ? 1 : 0;
}

char* tavo_engine_segment_buffer(TavoEngine* engine, const char* input) noexcept {
    auto text = text_arg(input);
    if (engine == nullptr || !text) return nullptr;
    auto parts = tavo::core::syllable_segmentation(engine->engine, *text);
    // With fewer than two syllables the input is returned unchanged. Otherwise the syllables are
    // joined with apostrophes, so the parts "xi" and "an" give "xi'an".
    if (parts.size() < 2) return to_owned(*text);
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) joined.append("'").append(parts[i]);
    return to_owned(joined);
}

size_t tavo_engine_syllable_count(TavoEngine* engine, const char* input) noexcept {
    auto text = text_arg(input);
    if (engine == nullptr || !text) return 0;
    // A null engine or input gives 0, the same as input with no syllables.
    return tavo::core::syllable_count(engine->engine, *text);
}

size_t tavo_engine_syllable_prefix_len(TavoEngine* engine, const char* input,
                                       size_t count) noexcept {
    auto text = text_arg(input);
    if (engine == nullptr || !text) return 0;
    // Returns the byte length that syllable_prefix_len gives for the first `count` syllables, or 0
    // when an argument is null.
    return tavo::core::syllable_prefix_len(engine->engine, *text, count);
}

void tavo_engine_set_max_corrections(TavoEngine* engine, uint32_t count) noexcept {
    if (engine == nullptr) return;
    // Counts above kMaxCorrectionsLimit are stored as the limit, so any larger request is accepted
    // silently.
    engine->engine.max_corrections = std::min(count, tavo::core::Engine::kMaxCorrectionsLimit);
}

void tavo_engine_set_smart_correction_enabled(TavoEngine* engine, int enabled) noexcept {
    // Any non-zero value turns the setting on. The other three correction setters follow the same
    // rule.
    if (engine != nullptr) engine->engine.smart_correction_enabled = enabled != 0;
}

void tavo_engine_set_keyboard_correction_enabled(TavoEngine* engine, int enabled) noexcept {
    if (engine != nullptr) engine->engine.keyboard_correction_enabled = enabled != 0;
}

void tavo_engine_set_phonetic_correction_enabled(TavoEngine* engine, int enabled) noexcept {
    if (engine != nullptr) engine->engine.phonetic_correction_enabled = enabled != 0;
}

}  // extern "C"
