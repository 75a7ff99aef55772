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

FileLogger::FileLogger(std::optional<fs::path> folder, bool typedText)
    : typedTextAllowed_(typedText) {
    if (!folder) return;
    makePerUserFolder(*folder);
    logPath_ = *folder / "debug.log";
    int fd = openPerUserFile(*logPath_, O_WRONLY | O_CREAT);
    if (fd >= 0) ::close(fd);
    recount();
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
    // Another process writing the same log may rotate it: the rotation renames a new file into
    // place while holding the old file's lock, so a writer that then gets the lock checks that its
    // file is still the one at the path, and otherwise opens the new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (fd_ < 0) fd_ = openPerUserFile(*logPath_, O_WRONLY | O_CREAT | O_APPEND);
        if (fd_ < 0) return;
        {
            FileLock fileLock(fd_);
            if (isFileAt(fd_, *logPath_)) {
                if (++lineCount_ <= maxLines) {
                    appendWhole(fd_, line);
                    return;
                }
                rotate();
                lineCount_ = keepLines;
            }
        }
        ::close(fd_);
        fd_ = -1;
        recount();
    }
}

void FileLogger::recount() {
    std::string content;
    if (readWholeFile(*logPath_, content, nullptr, FileScope::perUser)) {
        lineCount_ = static_cast<int>(std::count(content.begin(), content.end(), '\n'));
    }
}

void FileLogger::logTypedText(std::string_view message) {
    if (typedTextAllowed_ && recordTypedText_.load(std::memory_order_relaxed)) log(message);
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
