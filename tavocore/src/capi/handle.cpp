// The handle's life, returned strings, and what needs no engine: the per-user folders, the first
// copy of the seed database and the size of another database's system dictionary.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "capi/user_files.h"
#include "storage/storage.h"

namespace {

// Maps an absent folder (no absolute XDG variable and no usable HOME) to NULL, so a C caller can
// tell "no folder" from a path.
char* owned_folder(const std::optional<std::string>& folder) {
    return folder ? tavo::core::ffi::to_owned(*folder) : nullptr;
}

}  // namespace

extern "C" {

// The engine is default-constructed and owned by the caller until tavo_engine_free. If new throws
// inside this noexcept function, std::terminate is called.
TavoEngine* tavo_engine_new(void) noexcept {
    return new TavoEngine();
}

// Deleting NULL does nothing. Each handle must be freed exactly once, and no call may use it
// afterwards.
void tavo_engine_free(TavoEngine* engine) noexcept {
    delete engine;
}

// Releases a string handed out by these functions. std::free ignores NULL, so a NULL result can be
// passed back safely.
void tavo_string_free(char* text) noexcept {
    std::free(text);
}

char* tavo_engine_user_folder(void) noexcept {
    return owned_folder(tavo::core::user_data_dir());
}

char* tavo_engine_user_config_folder(void) noexcept {
    return owned_folder(tavo::core::user_config_dir());
}

char* tavo_engine_user_state_folder(void) noexcept {
    return owned_folder(tavo::core::user_state_dir());
}

// Returns 1 when the seed was copied, 0 when something already sits at `path`, and -1 on failure.
// An argument rejected by text_arg, or an empty path, fails with errno EINVAL.
int tavo_engine_copy_seed_database(const char* seed, const char* path) noexcept {
    auto seed_text = tavo::core::ffi::text_arg(seed);
    auto path_text = tavo::core::ffi::text_arg(path);
    if (!seed_text || !path_text || path_text->empty()) {
        errno = EINVAL;
        return -1;
    }
    switch (tavo::core::copy_seed_database(std::string(*seed_text), std::string(*path_text))) {
        case tavo::core::SeedCopy::copied:
            return 1;
        case tavo::core::SeedCopy::present:
            return 0;
        // Falls through to -1, leaving errno as copy_seed_database set it.
        case tavo::core::SeedCopy::failed:
            break;
    }
    return -1;
}

// Opens another database read-only, without any engine. A bad path, a failed open or a failed
// count all give -1. Otherwise the count is narrowed to int32 by clamp_count.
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
