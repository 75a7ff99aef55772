/*
 * Whole-file reads and writes on POSIX. A write goes to a new temporary file beside the target,
 * which is synced and then renamed over it, so readers see either the old or the new content
 * whole. Per-user files are opened without following a final symlink, must be regular files, and
 * are tightened to 0600, and per-user folders to 0700. Fd closes descriptors on every exit while
 * keeping errno, so error texts describe the call that failed. Also provided: an exclusive flock
 * guard, an append that cuts back a partial record, and a move that never replaces.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavo::fe {

namespace {

// A null error pointer is allowed; callers then get only the false result.
void setError(std::string* error, std::string_view what, int code) {
    if (error != nullptr) *error = std::string(what) + ": " + std::strerror(code);
}

// Closes on every way out, keeping the errno of the failure being reported.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller; the destructor then closes nothing.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ < 0) return;
        // close can change errno, which would otherwise replace the failure that is being
        // reported.
        int saved = errno;
        ::close(fd_);
        errno = saved;
        fd_ = -1;
    }

  private:
    int fd_;
};

// write may take fewer bytes than asked, so it loops; EINTR is retried; a zero write is given EIO,
// so a false result always comes with an errno.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Opens for reading without waiting on a FIFO and accepts regular files only; -1 with errno.
int openRegularForReading(const std::filesystem::path& path, FileScope scope) {
    // Per-user files also refuse a final symlink and get their permissions tightened.
    if (scope == FileScope::perUser) return openPerUserFile(path, O_RDONLY);
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        // A directory gives EISDIR and any other non-regular kind gives EINVAL, which
        // readWholeFile turns into "not a regular file".
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd.release();
}

// A new file beside `path` under a name nobody could have prepared, holding `content` or what
// `source` holds, flushed to disk. Its name, or empty with `error` set.
std::string writeTemporary(const std::filesystem::path& path, int source, std::string_view content,
                           mode_t mode, std::string* error) {
    // For /a/b.txt the pattern is /a/b.txt.XXXXXX; mkstemp replaces the six X and creates the file
    // exclusively, in the same folder so the later rename stays within one filesystem.
    std::string pattern = path.string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Fd fd(::mkstemp(name.data()));
    if (fd.get() < 0) {
        setError(error, "cannot create a temporary file", errno);
        return {};
    }
    // mkstemp makes the file private already; an ordinary user file is readable by others.
    if (mode != 0600) ::fchmod(fd.get(), mode);
    bool ok = true;
    // A negative source means `content` is written; otherwise `source` is read until end of file.
    if (source < 0) {
        ok = writeAll(fd.get(), content.data(), content.size());
    } else {
        char buffer[1 << 16];
        for (;;) {
            ssize_t got = ::read(source, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // 0 is end of file and counts as success; a negative result is a read error.
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            if (!writeAll(fd.get(), buffer, static_cast<std::size_t>(got))) {
                ok = false;
                break;
            }
        }
    }
    // fsync comes before close so the data is on disk before the rename makes it visible. close is
    // checked because it can report write errors; the release comes first so Fd does not close the
    // descriptor again.
    ok = ok && ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0;
    if (!ok) {
        setError(error, "cannot write", errno);
        // Closes the file only when fsync or an earlier step failed; after a failed close the
        // descriptor was already released.
        fd.reset();
        int saved = errno;
        ::unlink(name.data());
        errno = saved;
        return {};
    }
    return std::string(name.data());
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         std::string* error, FileScope scope) {
    std::string temporary =
        writeTemporary(path, -1, content, scope == FileScope::perUser ? 0600 : 0644, error);
    if (temporary.empty()) return false;
    // rename replaces the target in one step; on failure the temporary file is removed and the
    // target keeps its old content.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        setError(error, "cannot replace " + path.filename().string(), errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string* error,
                   FileScope scope) {
    // Cleared first, so any failure leaves `content` empty.
    content.clear();
    Fd fd(openRegularForReading(path, scope));
    if (fd.get() < 0) {
        // EINVAL here comes from the regular-file checks of the two open functions.
        if (errno == EINVAL && error != nullptr) {
            *error = "not a regular file";
        } else {
            setError(error, "cannot open", errno);
        }
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            setError(error, "cannot read", errno);
            content.clear();
            return false;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Without a create flag the 0600 mode passed to open is unused; with one, a new file is created
// private.
int openPerUserFile(const std::filesystem::path& path, int flags) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; it is cleared again for the file.
    Fd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.get() < 0) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int status = ::fcntl(fd.get(), F_GETFL);
    // Reads and writes after this block as usual.
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return -1;
    // An existing file with any group or other bits is tightened, for example 0644 becomes 0600.
    if ((st.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
    return fd.release();
}

bool makePerUserFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::filesystem::path partial;
    // Each prefix is made in turn: for a/b/c it tries a, a/b, then a/b/c. Failures such as a
    // folder that already exists are ignored, and only the final stat decides.
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Only the last folder is tightened; folders that already existed above it keep their mode.
    if ((st.st_mode & 077) != 0) ::chmod(folder.c_str(), 0700);
    return true;
}

bool copyPerUserFile(const std::filesystem::path& from, const std::filesystem::path& to,
                     bool replace, std::string* error) {
    Fd source(openPerUserFile(from, O_RDONLY));
    if (source.get() < 0) {
        setError(error, "cannot open " + from.filename().string(), errno);
        return false;
    }
    // The copy goes through a synced temporary file beside `to`, so `to` never holds a partial
    // copy.
    std::string temporary = writeTemporary(to, source.get(), {}, 0600, error);
    if (temporary.empty()) return false;
    // With replace false, an existing `to` makes the move fail and stays as it was.
    int moved = replace ? ::rename(temporary.c_str(), to.c_str()) : moveNoReplace(temporary, to);
    if (moved != 0) {
        setError(error, "cannot place " + to.filename().string(), errno);
        int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    return true;
}

// lstat checks the path itself, so a symlink at `path` does not count as the open file even if it
// points to it.
bool isFileAt(int fd, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

FileLock::FileLock(int fd) : fd_(fd) {
    // Blocks until the lock is held; a signal interruption is retried.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FileLock::~FileLock() {
    ::flock(fd_, LOCK_UN);
}

bool appendWhole(int fd, std::string_view record) {
    // The size before writing, so a failed write can be cut back to it.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (writeAll(fd, record.data(), record.size())) return true;
    int saved = errno;
    // A file that cannot be cut back keeps the part: there is nothing else to do about it.
    int ignored = ::ftruncate(fd, st.st_size);
    (void)ignored;
    errno = saved;
    return false;
}

int moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST when `to` already exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These errors mean the kernel or filesystem lacks the flag; any other error, EEXIST included,
    // is final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // link also fails when `to` exists, so the fallback never replaces either; unlinking `from`
    // then leaves the file under one name.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace tavo::fe
