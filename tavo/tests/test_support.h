#pragma once
// Shared by the front-end tests: private folders and reading back what was written.
#include <filesystem>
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

}  // namespace tavo::fe::test
