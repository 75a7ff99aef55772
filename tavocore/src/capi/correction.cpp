// C functions of the input correction settings.
#include <algorithm>
#include <cstdint>

#include "capi/handle.h"

extern "C" {

// Counts above Engine::kMaxCorrectionsLimit are clamped to it, so passing UINT32_MAX stores the
// limit itself.
void tavo_engine_set_max_corrections(TavoEngine* engine, uint32_t count) noexcept {
    if (engine == nullptr) return;
    engine->engine.max_corrections = std::min(count, tavo::core::Engine::kMaxCorrectionsLimit);
}

// Any nonzero value enables the setting; a NULL engine is ignored, as in the two setters below.
void tavo_engine_set_smart_correction_enabled(TavoEngine* engine, int enabled) noexcept {
    if (engine != nullptr) engine->engine.smart_correction_enabled = enabled != 0;
}

void tavo_engine_set_keyboard_correction_enabled(TavoEngine* engine, int enabled) noexcept {
    if (engine != nullptr) engine->engine.keyboard_correction_enabled = enabled != 0;
}

void tavo_engine_set_phonetic_correction_enabled(TavoEngine* engine, int enabled) noexcept {
    if (engine != nullptr) engine->engine.phonetic_correction_enabled = enabled != 0;
}

}  // extern "C"
