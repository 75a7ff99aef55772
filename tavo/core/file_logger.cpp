#include "core/file_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "core/atomic_file.h"

namespace tavo::fe {

namespace fs = std::filesystem;

FileLogger::FileLogger(std::optional<fs::path> folder) {
    if (!folder) return;
    makePerUserFolder(*folder);
    logPath_ = *folder / "debug.log";
    std::string content;
    if (readWholeFile(*logPath_, content, nullptr, FileScope::perUser)) {
        // Pieces between line feeds minus one: a last line without its line feed is no line.
        lineCount_ = static_cast<int>(std::count(content.begin(), content.end(), '\n'));
    } else {
        int fd = openPerUserFile(*logPath_, O_WRONLY | O_CREAT);
        if (fd >= 0) ::close(fd);
    }
}

FileLogger::~FileLogger() {
    if (fd_ >= 0) ::close(fd_);
}

int FileLogger::lineCount() const {
    std::lock_guard guard(lock_);
    return lineCount_;
}

void FileLogger::log(std::string_view message) {
    if (!logPath_) return;
    // The line is made before the lock so that waiting writers do not wait on formatting.
    char stamp[64] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%X", &local);
    std::string line;
    line.reserve(message.size() + 16);
    line.append("[").append(stamp).append("] ").append(message).append("\n");

    std::lock_guard guard(lock_);
    ++lineCount_;
    if (lineCount_ > maxLines) {
        lineCount_ = keepLines + 1;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        rotate();
    }
    if (fd_ < 0) fd_ = openPerUserFile(*logPath_, O_WRONLY | O_CREAT | O_APPEND);
    if (fd_ < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(fd_, data, left);
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void FileLogger::logTypedText(std::string_view message) {
    if (recordTypedText_.load(std::memory_order_relaxed)) log(message);
}

void FileLogger::rotate() {
    std::string content;
    if (!readWholeFile(*logPath_, content, nullptr, FileScope::perUser)) return;
    std::vector<std::size_t> feeds;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\n') feeds.push_back(i);
    }
    // Pieces = feeds + 1; keeping the last keepLines pieces starts after feed number
    // (pieces - keepLines), so a file ending in a line feed keeps keepLines - 1 lines.
    std::size_t pieces = feeds.size() + 1;
    if (pieces <= static_cast<std::size_t>(keepLines)) return;
    std::size_t start = feeds[pieces - keepLines - 1] + 1;
    writeFileAtomically(*logPath_, std::string_view(content).substr(start), nullptr,
                        FileScope::perUser);
}

}  // namespace tavo::fe
