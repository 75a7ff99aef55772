#pragma once
// The per-user folders the engine decides, and resources installed beside the program.
#include <filesystem>

#include "platform/user_paths.h"

namespace tavo::fe {

// Resources live in <program folder>/../share/tavo, which is the same relative place in the
// build tree and under an install prefix.
class InstalledUserPaths final : public UserPaths {
  public:
    // The running program, read from /proc/self/exe.
    InstalledUserPaths();
    // A program at `program` (for tests and tools that know better).
    explicit InstalledUserPaths(std::filesystem::path program);

    // The engine's choices ($XDG_DATA_HOME/tavo, $XDG_CONFIG_HOME/tavo, $XDG_STATE_HOME/tavo,
    // else ~/.local/share/tavo, ~/.config/tavo, ~/.local/state/tavo), read at every call so the
    // environment in force is the one used.
    std::optional<std::filesystem::path> dataFolder() const override;
    std::optional<std::filesystem::path> configFolder() const override;
    std::optional<std::filesystem::path> stateFolder() const override;
    std::optional<std::filesystem::path> resource(std::string_view name) const override;

  private:
    std::filesystem::path resourceFolder_;
};

}  // namespace tavo::fe
