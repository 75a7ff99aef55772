#pragma once
// The per-user folders (the XDG base directories) and how a per-user file is opened: private to
// the user, and never through a symbolic link or a special file found in the file's place.
#include <optional>
#include <string>

namespace tavo::core {

// One function per place. Each is "$XDG_<KIND>_HOME/tavo" when that variable is an absolute
// path, else "$HOME/<default>/tavo"; nothing when neither gives a folder. Relative values are
// ignored, as the XDG base directory rules say.
// The database, its backups and the ranker weights ("$HOME/.local/share/tavo"). Earlier versions
// kept every per-user file here.
std::optional<std::string> user_data_dir();
// The preferences ("$HOME/.config/tavo").
std::optional<std::string> user_config_dir();
// The logs, the panic log among them ("$HOME/.local/state/tavo").
std::optional<std::string> user_state_dir();

// Creates `dir` and its missing parents with mode 0700, and takes `dir` itself down to 0700 when
// it allows more (a folder of an earlier version was 0755). False when no folder is there after.
bool make_private_dir(const std::string& dir);

// open(2) for a per-user file: created 0600 and narrowed to 0600 when it allows more; a symbolic
// link in its place is not followed (ELOOP), and a FIFO, device or folder is refused (EINVAL)
// without waiting for a writer or reader. -1 with errno on failure.
int open_private_file(const std::string& path, int flags);

// rename(2) that never replaces: EEXIST when `to` exists. Where the file system has no such
// rename, a hard link and an unlink do the same.
int move_no_replace(const std::string& from, const std::string& to);

enum class SeedCopy { copied, present, failed };

// Places a private copy of the database `seed` at `path` unless something is already there.
// The copy is written as "<path>.copying" (whatever has that name is unlinked first, never
// followed), flushed, and moved into place without replacing, so an interrupted copy is never
// opened as a database; the folder is locked meanwhile, so that two processes starting at once
// leave one whole copy. The folder is created (0700) as needed.
SeedCopy copy_seed_database(const std::string& seed, const std::string& path);

}  // namespace tavo::core
