#include "capi/panic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tavo::core {

namespace {
constexpr const char* kPanicLogName = "tavocore-panic.log";
}

std::optional<std::string> user_data_dir() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/tavo";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::string(home) + "/.local/share/tavo";
}

void write_panic_line(std::string_view operation, std::string_view message) {
    auto dir = user_data_dir();
    if (!dir) return;
    std::string line = "[tavocore panic] ";
    line += operation;
    line += " '";
    line += message.empty() ? std::string_view("(unknown panic)") : message;
    line += "'\n";

    std::string path = *dir + "/" + kPanicLogName;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace tavo::core
