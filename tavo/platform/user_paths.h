#pragma once
// Where the per-user files and the installed resources are.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavo::fe {

class UserPaths {
  public:
    virtual ~UserPaths() = default;
    // The per-user folders, one for each kind of file; none is created here. Nothing when the
    // platform gives no such folder.
    // The database, its backups and the ranker weights. Earlier versions kept every per-user file
    // here.
    virtual std::optional<std::filesystem::path> dataFolder() const = 0;
    // The preferences.
    virtual std::optional<std::filesystem::path> configFolder() const = 0;
    // The logs: "debug.log", "selections.jsonl" and the engine's panic log.
    virtual std::optional<std::filesystem::path> stateFolder() const = 0;
    // The installed, read-only resource `name` (as "tavo.db", the seed database); nothing when it
    // is not installed.
    virtual std::optional<std::filesystem::path> resource(std::string_view name) const = 0;
};

}  // namespace tavo::fe
