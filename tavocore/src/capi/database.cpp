// C functions of an engine over a database: opening, flushing and reloading.
#include <cstdint>
#include <string>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "capi/panic_log.h"
#include "engine/dict_admin.h"
#include "engine/persistence.h"

using tavo::core::ffi::text_arg;
namespace core = tavo::core;

extern "C" {

// Returns NULL when the path is NULL or not UTF-8, or when new_with_db fails; otherwise a new heap
// handle that takes over the opened engine.
TavoEngine* tavo_engine_new_with_db(const char* path) noexcept {
    auto db_path = text_arg(path);
    if (!db_path) return nullptr;
    auto engine = core::new_with_db(std::string(*db_path));
    if (!engine.ok()) return nullptr;
    return new TavoEngine(std::move(engine.value()));
}

// Returns 0 on success and also for a NULL engine, -1 when the flush reports failure, and -2 is
// the value handed to contain_panic under the label "flush".
int32_t tavo_engine_flush(TavoEngine* engine) noexcept {
    if (engine == nullptr) return 0;
    return core::contain_panic("flush", -2,
                               [&] { return core::flush(engine->engine).ok() ? 0 : -1; });
}

// A NULL engine reads as clean.
int tavo_engine_is_dirty(TavoEngine* engine) noexcept {
    return engine != nullptr && core::is_dirty(engine->engine) ? 1 : 0;
}

int32_t tavo_engine_reload_tavodict_dict(TavoEngine* engine) noexcept {
    if (engine == nullptr) return -1;
    // -1 covers both a NULL engine and a failed reload.
    return core::reload_tavodict(engine->engine).ok() ? 0 : -1;
}

// A NULL engine yields 0.
int64_t tavo_engine_flatten_freq_and_reload(TavoEngine* engine) noexcept {
    if (engine == nullptr) return 0;
    return static_cast<int64_t>(core::flatten_freq_and_reload(engine->engine));
}

// Returns 1 when decrypt_db_if_needed reports true and 0 otherwise; -1 is kept for a NULL engine.
int32_t tavo_engine_decrypt_db_if_needed(TavoEngine* engine) noexcept {
    if (engine == nullptr) return -1;
    return core::decrypt_db_if_needed(engine->engine) ? 1 : 0;
}

}  // extern "C"
