#pragma once
// Where the per-user files and the installed resources are.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavo::fe {

class UserPaths {
  public:
    virtual ~UserPaths() = default;
    // The one folder of every per-user file (database, backup, preferences, ranker weights, logs).
    // Not created here. Nothing when the platform gives no such folder.
    virtual std::optional<std::filesystem::path> userFolder() const = 0;
    // The installed, read-only resource `name` (as "tavo.db", the seed database); nothing when it
    // is not installed.
    virtual std::optional<std::filesystem::path> resource(std::string_view name) const = 0;
};

}  // namespace tavo::fe
