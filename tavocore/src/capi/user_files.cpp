/*
 * Finds the per-user XDG folders and creates, opens and moves files in them without following
 * links or waiting on special files. Fd closes a descriptor on every early return, and keeps errno
 * intact while doing so. copy_seed_database chains the helpers in order: make_private_dir for the
 * folder, an exclusive flock on it, copy_contents into a temporary file, fsync, then
 * move_no_replace into place.
 */
#include "capi/user_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tavo::core {

namespace {

// The variable must begin with '/'; unset, empty or relative values fall back to HOME. For
// example, with XDG_DATA_HOME unset and HOME=/home/u, the result is "/home/u/.local/share/tavo".
std::optional<std::string> xdg_dir(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return std::string(value) + "/tavo";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::string(home) + "/" + fallback + "/tavo";
}

// Closes on every path out, keeping the errno of the failure being reported.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    // errno is saved around close so that close's own errno cannot replace the failure being
    // reported.
    ~Fd() {
        if (fd_ >= 0) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller; the destructor then sees -1 and closes nothing.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returns true at end of input. The 64 KiB buffer lives on the stack.
bool copy_contents(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!write_all(to, buffer, static_cast<std::size_t>(got))) return false;
    }
}

}  // namespace

std::optional<std::string> user_data_dir() {
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> user_config_dir() {
    return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> user_state_dir() {
    return xdg_dir("XDG_STATE_HOME", ".local/state");
}

bool make_private_dir(const std::string& dir) {
    if (dir.empty()) return false;
    // The search starts at index 1 so a leading '/' never asks for mkdir(""). For "/a/b/tavo", the
    // calls are mkdir("/a"), mkdir("/a/b") and then the folder itself. Errors such as EEXIST are
    // ignored; only the stat below decides the result.
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        ::mkdir(dir.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // stat follows links, so a symbolic link to a folder also passes.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Narrowed only when group or other bits are set; the result of chmod is not checked.
    if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
    return true;
}

int open_private_file(const std::string& path, int flags) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO; it is cleared again below.
    Fd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    // Every -1 return from here on closes the descriptor through Fd.
    if (fd.get() < 0) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int status = ::fcntl(fd.get(), F_GETFL);
    // O_NONBLOCK is cleared so that later reads and writes block normally.
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return -1;
    // fchmod acts on the opened file itself, not on whatever the path names by then.
    if ((st.st_mode & 077) != 0) ::fchmod(fd.get(), 0600);
    return fd.release();
}

int move_no_replace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST when `to` exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only the errors of a file system or kernel without this rename fall back to link. link also
    // fails with EEXIST on an existing target, so the no-replace rule holds. If the later unlink
    // fails, both names remain.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

SeedCopy copy_seed_database(const std::string& seed, const std::string& path) {
    std::size_t slash = path.rfind('/');
    // Examples: "db" gives ".", "/db" gives "/", and "/a/b/db" gives "/a/b". The folder is only
    // created when the path has a slash.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (slash != std::string::npos && !make_private_dir(dir)) return SeedCopy::failed;
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return SeedCopy::failed;
    // Held until `folder` closes: the temporary name is fixed, so two copies must not share it.
    while (::flock(folder.get(), LOCK_EX) != 0) {
        // flock is retried when interrupted; any other error fails the copy.
        if (errno != EINTR) return SeedCopy::failed;
    }
    struct stat st {};
    // lstat is used so that a dangling link, or any entry at all, counts as present. Because this
    // runs under the lock, a copy finished by another process is seen here.
    if (::lstat(path.c_str(), &st) == 0) return SeedCopy::present;
    if (errno != ENOENT) return SeedCopy::failed;

    // O_NONBLOCK keeps a FIFO as the seed from blocking the open; such a seed is then refused as
    // not a regular file.
    Fd in(::open(seed.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) return SeedCopy::failed;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return SeedCopy::failed;
    }
    const std::string partial = path + ".copying";
    // What an interrupted copy left, or anything planted there; unlink never follows a link.
    ::unlink(partial.c_str());
    Fd out(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return SeedCopy::failed;
    // close is checked because write errors can first show up there. release keeps Fd from closing
    // the descriptor a second time.
    bool written = copy_contents(in.get(), out.get()) && ::fsync(out.get()) == 0 &&
                   ::close(out.release()) == 0;
    if (written && move_no_replace(partial, path) == 0) return SeedCopy::copied;
    // errno is only read when the data was written, so it comes from move_no_replace. EEXIST there
    // means something appeared at `path` after the lstat, which is reported as present.
    bool lost_race = written && errno == EEXIST;
    ::unlink(partial.c_str());
    // The temporary file is unlinked on every failure after it was created.
    return lost_race ? SeedCopy::present : SeedCopy::failed;
}

}  // namespace tavo::core
