// C functions over the store that need no engine.
#include <cstdint>
#include <string>

#include "ffi/guards.h"
#include "panic_log.h"
#include "storage/storage.h"

extern "C" {

char* tavo_engine_user_folder(void) noexcept {
    auto folder = tavo::core::user_data_dir();
    // Returns null when user_data_dir gives no folder.
    return folder ? tavo::core::ffi::to_owned(*folder) : nullptr;
}

int32_t tavo_engine_tavodict_count_at_path(const char* path) noexcept {
    auto path_text = tavo::core::ffi::text_arg(path);
    // Returns -1 for unusable path text, for a store that cannot be opened read-only, or for a
    // failed count. Otherwise the count goes through clamp_count.
    if (!path_text.has_value()) return -1;
    auto storage = tavo::core::Storage::open_readonly(std::string(*path_text));
    if (!storage.ok()) return -1;
    auto count = storage->tavodict_count();
    if (!count.ok()) return -1;
    return tavo::core::ffi::clamp_count(static_cast<std::uint64_t>(count.value()));
}

}  // extern "C"
