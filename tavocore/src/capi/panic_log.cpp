/*
 * Formats one panic line and appends it to the panic log in the user state folder, giving up
 * silently at any failure. The folder is made private first. The file goes through
 * open_private_file with O_APPEND, so a link or special file in its place is refused and each line
 * is added at the end.
 */
#include "capi/panic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "capi/user_files.h"

namespace tavo::core {

namespace {
constexpr const char* kPanicLogName = "tavocore-panic.log";
}

void write_panic_line(std::string_view operation, std::string_view message) {
    auto dir = user_state_dir();
    if (!dir || !make_private_dir(*dir)) return;
    std::string line = "[tavocore panic] ";
    line += operation;
    line += " '";
    // contain_panic passes an empty message for a non-standard exception, and that case is written
    // as "(unknown panic)".
    line += message.empty() ? std::string_view("(unknown panic)") : message;
    line += "'\n";

    std::string path = *dir + "/" + kPanicLogName;
    int fd = open_private_file(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) return;
    std::size_t done = 0;
    // write may write only part of the line, so the loop resumes at `done`. EINTR is retried; any
    // other error drops the rest of the line.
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
