#include "core/user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/atomic_file.h"

namespace tavo::fe {

namespace fs = std::filesystem;

namespace {

// Per-user files that no open of ours narrows on its own: the database keeps the mode it was
// created with, and SQLite gives its journal files the database's mode.
constexpr const char* kDataFiles[] = {
    "tavo.db",     "tavo.db-wal",     "tavo.db-shm",
    "tavo.db.bak", "tavo.db.bak-wal", "ranker_weights.json",
};

void narrowToPrivate(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) return;
    // No open(2): closing a descriptor of a database file would drop the SQLite locks this
    // process holds on it.
    ::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

void moveOne(const fs::path& from, const fs::path& to, std::vector<std::string>& report) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return;  // nothing there, or moved by another process
    if (!S_ISREG(st.st_mode)) {
        report.push_back("Per-user files: " + from.string() +
                         " is not a plain file, left where it is");
        return;
    }
    int moved = moveNoReplace(from, to);
    std::string why;
    if (moved != 0 && errno == EXDEV) {
        // Another file system: a whole private copy first, then the old file goes.
        if (copyPerUserFile(from, to, false, &why)) {
            ::unlink(from.c_str());
            moved = 0;
        }
    }
    int error = errno;
    if (moved == 0) {
        report.push_back("Per-user files: moved " + from.string() + " to " + to.string());
    } else if (error == EEXIST) {
        // Unless another process has just moved it there.
        if (::lstat(from.c_str(), &st) == 0) {
            report.push_back("Per-user files: " + from.string() + " left where it is, " +
                             to.string() + " already exists");
        }
    } else if (error != ENOENT) {
        report.push_back("Per-user files: cannot move " + from.string() + " to " + to.string() +
                         " (" + (why.empty() ? std::string(std::strerror(error)) : why) + ")");
    }
}

}  // namespace

UserFolders prepareUserFolders(const UserPaths& paths, std::vector<std::string>& report) {
    UserFolders folders{paths.dataFolder(), paths.configFolder(), paths.stateFolder()};
    for (std::optional<fs::path>* folder : {&folders.data, &folders.config, &folders.state}) {
        if (*folder && !makePerUserFolder(**folder)) {
            report.push_back("Per-user files: cannot create the folder " + (*folder)->string());
        }
    }
    if (!folders.data) return folders;
    for (const MovedFile& file : kMovedFiles) {
        const std::optional<fs::path>& to = folders.*file.to;
        if (!to || sameFolder(*folders.data, *to)) continue;
        moveOne(*folders.data / file.name, *to / file.name, report);
    }
    for (const char* name : kDataFiles) narrowToPrivate(*folders.data / name);
    for (const MovedFile& file : kMovedFiles) {
        if (const std::optional<fs::path>& in = folders.*file.to) narrowToPrivate(*in / file.name);
    }
    return folders;
}

}  // namespace tavo::fe
