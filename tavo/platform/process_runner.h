#pragma once
// Starting a program that outlives the input method (the uninstaller's script ends the process
// that started it).
#include <filesystem>
#include <string>
#include <vector>

namespace tavo::fe {

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Starts `program` with `arguments` in a session of its own and returns without waiting.
    // False, with the reason in `error`, when it could not be started.
    virtual bool startDetached(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments, std::string& error) = 0;
};

}  // namespace tavo::fe
