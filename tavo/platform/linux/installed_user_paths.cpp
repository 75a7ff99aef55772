/*
 * Answers the engine's per-user folders by asking the tavo core at each call, and finds installed
 * resources under a share/tavo folder derived once from the program's path.
 */
#include "platform/linux/installed_user_paths.h"

#include "tavocore.h"

namespace tavo::fe {

namespace fs = std::filesystem;

namespace {

// The core's string is copied into a path and then freed here; null means the core gave no folder.
std::optional<fs::path> engineFolder(char* folder) {
    if (folder == nullptr) return std::nullopt;
    fs::path result = folder;
    tavo_string_free(folder);
    return result;
}

fs::path runningProgram() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link yields an empty path.
    return ec ? fs::path() : program;
}

}  // namespace

InstalledUserPaths::InstalledUserPaths() : InstalledUserPaths(runningProgram()) {}

InstalledUserPaths::InstalledUserPaths(fs::path program)
    : resourceFolder_((program.parent_path() / ".." / "share" / "tavo").lexically_normal()) {}

std::optional<fs::path> InstalledUserPaths::dataFolder() const {
    return engineFolder(tavo_engine_user_folder());
}

std::optional<fs::path> InstalledUserPaths::configFolder() const {
    return engineFolder(tavo_engine_user_config_folder());
}

std::optional<fs::path> InstalledUserPaths::stateFolder() const {
    return engineFolder(tavo_engine_user_state_folder());
}

std::optional<fs::path> InstalledUserPaths::resource(std::string_view name) const {
    if (name.empty() || resourceFolder_.empty()) return std::nullopt;
    fs::path path = resourceFolder_ / fs::path(name);
    std::error_code ec;
    // Missing files and directories both give nullopt; the error code keeps the check from
    // throwing.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

}  // namespace tavo::fe
