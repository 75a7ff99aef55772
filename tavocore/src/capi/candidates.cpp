// C functions of the candidate path: processing, features and the syllable services.
#include <string>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/pipeline.h"
#include "engine/process.h"

using tavo::core::ffi::input_arg;
using tavo::core::ffi::to_owned;

extern "C" {

// Returns a new caller-owned JSON text of the candidates, or NULL when the engine is NULL, when
// input_arg rejects the input (NULL, not UTF-8, or longer than TAVO_MAX_INPUT_BYTES), or when
// to_owned refuses the produced text.
char* tavo_engine_process(TavoEngine* engine, const char* input) noexcept {
    auto text = input_arg(input);
    if (engine == nullptr || !text) return nullptr;
    return to_owned(tavo::core::candidate_json(tavo::core::process(engine->engine, *text)));
}

// Follows the same argument checks and NULL results as tavo_engine_process, returning the features
// as caller-owned JSON.
char* tavo_engine_extract_features(TavoEngine* engine, const char* input) noexcept {
    auto text = input_arg(input);
    if (engine == nullptr || !text) return nullptr;
    return to_owned(tavo::core::features_json(tavo::core::extract_features(engine->engine, *text)));
}

void tavo_engine_clear_context(TavoEngine* engine) noexcept {
    if (engine != nullptr) tavo::core::clear_context(engine->engine);
}

// Returns 0 for rejected arguments as well as for input that is not complete pinyin, so a 0 alone
// does not tell the two apart.
int tavo_engine_is_complete_pinyin(TavoEngine* engine, const char* input) noexcept {
    auto text = input_arg(input);
    if (engine == nullptr || !text) return 0;
    return tavo::core::is_complete_pinyin(engine->engine, *text) ? 1 : 0;
}

// Joins the syllables with apostrophes: parts {"xi", "an"} give "xi'an".
char* tavo_engine_segment_buffer(TavoEngine* engine, const char* input) noexcept {
    auto text = input_arg(input);
    if (engine == nullptr || !text) return nullptr;
    auto parts = tavo::core::syllable_segmentation(engine->engine, *text);
    // With zero or one part there is nothing to separate, so the input comes back unchanged as a
    // new caller-owned copy.
    if (parts.size() < 2) return to_owned(*text);
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) joined.append("'").append(parts[i]);
    return to_owned(joined);
}

// A rejected argument also yields 0, the same as input with no syllables.
size_t tavo_engine_syllable_count(TavoEngine* engine, const char* input) noexcept {
    auto text = input_arg(input);
    if (engine == nullptr || !text) return 0;
    return tavo::core::syllable_count(engine->engine, *text);
}

size_t tavo_engine_syllable_prefix_len(TavoEngine* engine, const char* input,
                                       size_t count) noexcept {
    auto text = input_arg(input);
    if (engine == nullptr || !text) return 0;
    // count is passed on unchecked; its range is left to syllable_prefix_len.
    return tavo::core::syllable_prefix_len(engine->engine, *text, count);
}

size_t tavo_engine_reading_prefix_len(TavoEngine* engine, const char* input,
                                      const char* pinyin) noexcept {
    // Only the typed input is capped at TAVO_MAX_INPUT_BYTES; the reading goes through text_arg,
    // which checks only for NULL and UTF-8.
    auto text = input_arg(input);
    auto reading = tavo::core::ffi::text_arg(pinyin);
    if (engine == nullptr || !text || !reading) return 0;
    return tavo::core::reading_prefix_len(engine->engine, *text, *reading);
}

}  // extern "C"
