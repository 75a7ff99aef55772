/*
 * Finds the seed database beside the running program and prepares the per-user copy the
 * command-line tools open.
 */
#include "user_database.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tavocore.h"

namespace tavo::cli {

namespace fs = std::filesystem;

std::string default_seed_path(const char* argv0) {
    std::error_code ec;
    // The resolved program path; without /proc, argv[0] is taken relative to the working
    // directory. For example /usr/bin/tavo-cli gives /usr/share/tavo/tavo.db.
    fs::path program = fs::canonical("/proc/self/exe", ec);
    if (ec) program = fs::absolute(argv0, ec);
    return (program.parent_path() / ".." / "share" / "tavo" / "tavo.db")
        .lexically_normal()
        .string();
}

std::optional<std::string> user_database(const std::string& seed) {
    char* folder = tavo_engine_user_folder();
    if (folder == nullptr) {
        std::fprintf(stderr, "neither XDG_DATA_HOME nor HOME is set: no per-user database\n");
        return std::nullopt;
    }
    fs::path db = fs::path(folder) / "tavo.db";
    // The engine's string is freed once it is copied into `db`.
    tavo_string_free(folder);
    if (tavo_engine_copy_seed_database(seed.c_str(), db.c_str()) < 0) {
        std::fprintf(stderr, "cannot copy the seed database %s to %s\n", seed.c_str(),
                     db.string().c_str());
        return std::nullopt;
    }
    return db.string();
}

}  // namespace tavo::cli
