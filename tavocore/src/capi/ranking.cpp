// C functions that tune ranking: fuzzy pinyin flags, the ranker weights and the sentence model.
#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/scoring.h"
#include "lexicon/fuzzy.h"
#include "lexicon/word_classes.h"

using tavo::core::ffi::text_arg;

extern "C" {

int tavo_engine_set_fuzzy_config(TavoEngine* engine, const char* flags) noexcept {
    auto text = text_arg(flags);
    if (engine == nullptr || !text) return -1;
    engine->engine.fuzzy = tavo::core::FuzzyConfig::from_csv(*text);
    return 0;
}

int tavo_engine_set_ranker_weights(TavoEngine* engine, const char* weights) noexcept {
    auto text = text_arg(weights);
    if (engine == nullptr || !text) return 0;
    return tavo::core::set_ranker_weights(engine->engine, *text) ? 1 : 0;
}

void tavo_engine_set_sentence_model(TavoEngine* engine, int model) noexcept {
    if (engine == nullptr || (model != 0 && model != 1)) return;
    // The model's class table is parsed on first use; here rather than on a keystroke.
    if (model == 1) tavo::core::WordClasses::builtin();
    engine->engine.sentence_model = model == 1;
}

}  // extern "C"
