#pragma once
// Shared by the front-end tests: private folders and reading back what was written.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavo::fe::test {

// A new empty folder under the test run's private temporary folder, removed afterwards.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// The lines of the file without their line feeds.
std::vector<std::string> readLines(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);
// The messages of "debug.log" in `folder`, each without its "[time] " prefix.
std::vector<std::string> logMessages(const std::filesystem::path& folder);
bool contains(const std::vector<std::string>& lines, const std::string& line);
// The permission bits of `path` itself (a link is not followed); -1 when nothing is there.
int modeOf(const std::filesystem::path& path);
// Runs `body` and tells whether it ended within ten seconds. When it did not, it is waiting on
// the FIFO `fifo`: both ends are opened until it returns and the test fails instead of
// hanging.
bool finishesWithoutWaitingOn(const std::filesystem::path& fifo, const std::function<void()>& body);

// Runs `body` in a child process whose files cannot grow beyond `limit` bytes (RLIMIT_FSIZE), as
// on a full disk: a write past it stops short or fails with EFBIG. True when the child ended
// normally.
bool runWithFileSizeLimit(std::uintmax_t limit, const std::function<void()>& body);

}  // namespace tavo::fe::test
