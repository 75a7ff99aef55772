#pragma once
// The diagnostic log "debug.log": one line per message, kept short by rotation.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace tavo::fe {

class FileLogger {
  public:
    static constexpr int maxLines = 2000;
    static constexpr int keepLines = 1500;

    // Logs to "debug.log" in `folder` (the per-user state folder), creating the folder (errors
    // ignored). Without a folder every line is dropped. The log is a private per-user file. With
    // `typedText` false no line quoting typed text is ever written, whatever the preference says
    // (a run that records nothing).
    explicit FileLogger(std::optional<std::filesystem::path> folder, bool typedText = true);
    ~FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // Appends "[time of day] message\n". Any thread. A line that cannot be written is lost
    // silently: the log must never stop the input method. The time of day follows LC_TIME, so
    // the program sets its locale at start.
    void log(std::string_view message);
    // The same for a line that quotes what the user typed (letters, candidates, committed words):
    // dropped while the recording of typed text is off, and always by a logger made without it.
    void logTypedText(std::string_view message);
    // Follows the preference "tavo.recordTypedText"; on until set. Any thread.
    void setRecordTypedText(bool on) { recordTypedText_.store(on, std::memory_order_relaxed); }

    // The lines the logger believes the file holds.
    int lineCount() const;
    // Where the log is; nothing without a folder.
    const std::optional<std::filesystem::path>& logPath() const { return logPath_; }

  private:
    // Keeps the last lines of the file at the path (the caller holds the lock of fd_); the file
    // at the path is new afterwards.
    void rotate();
    // Counts the line feeds of the file at the path: a last line without one is no line.
    void recount();

    std::optional<std::filesystem::path> logPath_;
    mutable std::mutex lock_;
    int lineCount_ = 0;
    int fd_ = -1;
    const bool typedTextAllowed_;
    std::atomic<bool> recordTypedText_{true};
};

}  // namespace tavo::fe
