#pragma once
// Detached children through fork and exec: the child starts a new session, so neither the end of
// the input method nor a signal to its process group reaches it.
#include "platform/process_runner.h"

namespace tavo::fe {

class PosixProcessRunner final : public ProcessRunner {
  public:
    bool startDetached(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments, std::string& error) override;
};

}  // namespace tavo::fe
