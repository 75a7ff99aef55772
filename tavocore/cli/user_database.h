#pragma once
// Where the command-line tools find the seed database and the per-user database.
#include <optional>
#include <string>

namespace tavo::cli {

// The seed database shipped beside the program: <program dir>/../share/tavo/tavo.db, which is
// the same relative place in the build tree and under an install prefix.
std::string default_seed_path(const char* argv0);

// "tavo.db" in the per-user data folder, copied from `seed` by tavo_engine_copy_seed_database
// when it does not exist yet. Nothing when there is no per-user folder or the copy fails; the
// reason is written to standard error.
std::optional<std::string> user_database(const std::string& seed);

}  // namespace tavo::cli
