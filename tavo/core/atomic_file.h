#pragma once
// Whole-file replacement that a crash cannot leave half written, and the one way a per-user file
// is opened.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavo::fe {

// A per-user file (in one of the per-user folders) is private to the user (0600) and never
// reached through a symbolic link, a FIFO or a device found in its place, so nobody can read what
// it holds and a planted link cannot make a write land elsewhere. A file the user chose (an
// export, a dictionary to import) is reached as named and written as an ordinary file (0644).
// Neither kind waits on a FIFO.
enum class FileScope { chosen, perUser };

// Writes `content` to a new file beside `path` and renames it over `path`, so readers see the old
// file or the new one, never a part. False on any failure, with the reason in `error` (may be
// null); `path` is then unchanged and the temporary file is gone. The rename replaces a link at
// `path` itself, never the file it points at.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         std::string* error, FileScope scope = FileScope::chosen);

// The whole file as bytes; false when it cannot be opened or read, or is not a regular file (a
// folder, a FIFO, a missing file; for a per-user file also a link).
bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string* error,
                   FileScope scope = FileScope::chosen);

// open(2) of a per-user file with `flags`: created 0600 and narrowed to 0600 when it allows more;
// a link in its place fails (ELOOP), so does anything but a regular file (EINVAL), without
// waiting. -1 with errno on failure.
int openPerUserFile(const std::filesystem::path& path, int flags);

// Creates a per-user folder and its missing parents with mode 0700 and narrows the folder itself
// to 0700 when it allows more (folders of earlier versions were 0755). False when there is no
// folder there afterwards.
bool makePerUserFolder(const std::filesystem::path& folder);

// Copies the per-user file `from` to a private file `to`, written beside it under another name
// and moved into place whole. With `replace`, what was at `to` is replaced (a link itself, never
// the file it points at); without, nothing at `to` is replaced and the copy fails with EEXIST.
// False with errno and the reason in `error` (may be null).
bool copyPerUserFile(const std::filesystem::path& from, const std::filesystem::path& to,
                     bool replace, std::string* error);

// True when `path` names the very file that `fd` has open; a link at `path` is not followed. A
// file renamed or removed since it was opened (a log another process rotated) is no longer there.
bool isFileAt(int fd, const std::filesystem::path& path);

// Holds an exclusive flock(2) on an open file while it lives, so that another process's writer of
// the same file waits; an interrupted wait is resumed.
class FileLock {
  public:
    explicit FileLock(int fd);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_;
};

// Appends `record` to the file open at `fd` (with O_APPEND) whole or not at all: a write that
// stops short (a full disk, a file size limit) is cut back off, so a later record never glues onto
// a part. The caller holds a FileLock on `fd`, else another writer's record could be cut with it.
// False when nothing was added.
bool appendWhole(int fd, std::string_view record);

// rename(2) that never replaces anything at `to` (EEXIST); a hard link and an unlink where the
// file system has no such rename. 0, or -1 with errno.
int moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavo::fe
