// The handle's life, returned strings, and what needs no engine: the per-user folder and the
// size of another database's system dictionary.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "capi/panic_log.h"
#include "storage/storage.h"

extern "C" {

TavoEngine* tavo_engine_new(void) noexcept {
    return new TavoEngine();
}

void tavo_engine_free(TavoEngine* engine) noexcept {
    delete engine;
}

void tavo_string_free(char* text) noexcept {
    std::free(text);
}

char* tavo_engine_user_folder(void) noexcept {
    auto folder = tavo::core::user_data_dir();
    return folder ? tavo::core::ffi::to_owned(*folder) : nullptr;
}

int32_t tavo_engine_tavodict_count_at_path(const char* path) noexcept {
    auto path_text = tavo::core::ffi::text_arg(path);
    if (!path_text.has_value()) return -1;
    auto storage = tavo::core::Storage::open_readonly(std::string(*path_text));
    if (!storage.ok()) return -1;
    auto count = storage->tavodict_count();
    if (!count.ok()) return -1;
    return tavo::core::ffi::clamp_count(static_cast<std::uint64_t>(count.value()));
}

}  // extern "C"
