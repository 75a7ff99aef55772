#pragma once
// The diagnostic log "debug.log": one line per message, kept short by rotation.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace tavo::fe {

class FileLogger {
  public:
    static constexpr int maxLines = 2000;
    static constexpr int keepLines = 1500;

    // Logs to "debug.log" in `folder`, creating the folder (errors ignored). Without a folder
    // every line is dropped.
    explicit FileLogger(std::optional<std::filesystem::path> folder);
    ~FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // Appends "[time of day] message\n". Any thread. A line that cannot be written is lost
    // silently: the log must never stop the input method. The time of day follows LC_TIME, so
    // the program sets its locale at start.
    void log(std::string_view message);

    // The lines the logger believes the file holds.
    int lineCount() const;
    // Where the log is; nothing without a folder.
    const std::optional<std::filesystem::path>& logPath() const { return logPath_; }

  private:
    void rotate();

    std::optional<std::filesystem::path> logPath_;
    mutable std::mutex lock_;
    int lineCount_ = 0;
    int fd_ = -1;
};

}  // namespace tavo::fe
