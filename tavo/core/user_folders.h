#pragma once
// The per-user folders of a process, made private, with what earlier versions left in the data
// folder moved to where it belongs now.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_paths.h"

namespace tavo::fe {

struct UserFolders {
    std::optional<std::filesystem::path> data;    // tavo.db, its backups, ranker_weights.json
    std::optional<std::filesystem::path> config;  // preferences.json
    std::optional<std::filesystem::path> state;   // debug.log, selections.jsonl, the panic log
};

// Where each file that earlier versions kept in the data folder belongs now.
struct MovedFile {
    const char* name;
    std::optional<std::filesystem::path> UserFolders::*to;
};
inline constexpr MovedFile kMovedFiles[] = {
    MovedFile{"preferences.json", &UserFolders::config},
    MovedFile{"preferences.json.bad", &UserFolders::config},
    MovedFile{"debug.log", &UserFolders::state},
    MovedFile{"selections.jsonl", &UserFolders::state},
    MovedFile{"tavocore-panic.log", &UserFolders::state},
};

// Run at start, before anything opens a per-user file. Creates the three folders (0700, and a
// folder of an earlier version is narrowed to 0700), moves every file of kMovedFiles from the data
// folder to its folder and narrows the known per-user files to 0600.
// A file moves by rename(2), which either happens whole or not at all, so two processes starting
// at once move each file once; where the folders lie on different file systems it is copied and
// then removed. A file is never replaced: when its new place is taken, the old one stays where it
// is. What happened is returned as lines for the log, which cannot be written before the log
// itself has moved.
UserFolders prepareUserFolders(const UserPaths& paths, std::vector<std::string>& report);

}  // namespace tavo::fe
