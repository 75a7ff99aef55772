#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tavo::fe {

namespace {

void setError(std::string* error, std::string_view what, int code) {
    if (error != nullptr) *error = std::string(what) + ": " + std::strerror(code);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         std::string* error) {
    std::string pattern = path.string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        setError(error, "cannot create a temporary file", errno);
        return false;
    }
    // mkstemp makes the file private; the replaced file is an ordinary user file.
    ::fchmod(fd, 0644);
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            setError(error, "cannot write", errno);
            ::close(fd);
            ::unlink(name.data());
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        setError(error, "cannot write", errno);
        ::unlink(name.data());
        return false;
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        setError(error, "cannot replace " + path.filename().string(), errno);
        ::unlink(name.data());
        return false;
    }
    return true;
}

bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string* error) {
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "cannot open", errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Reading a folder fails here with EISDIR.
            setError(error, "cannot read", errno);
            ::close(fd);
            content.clear();
            return false;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

}  // namespace tavo::fe
