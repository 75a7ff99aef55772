#include "user_database.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tavocore.h"

namespace tavo::cli {

namespace fs = std::filesystem;

std::string default_seed_path(const char* argv0) {
    std::error_code ec;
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
    fs::path dir = folder;
    tavo_string_free(folder);
    fs::path db = dir / "tavo.db";
    std::error_code ec;
    if (fs::exists(db, ec)) return db.string();
    fs::create_directories(dir, ec);
    // Copied under a temporary name and renamed, so an interrupted copy is never taken for a
    // database later.
    fs::path partial = db;
    partial += ".copying";
    fs::copy_file(seed, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, db, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy the seed database %s to %s: %s\n", seed.c_str(),
                     db.string().c_str(), ec.message().c_str());
        fs::remove(partial, ec);
        return std::nullopt;
    }
    return db.string();
}

}  // namespace tavo::cli
