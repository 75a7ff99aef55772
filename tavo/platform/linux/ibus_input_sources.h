#pragma once
// Registration with the IBus daemon, the input source service on Linux.
#include <filesystem>

#include "input_sources.h"

namespace tavo::fe {

class IBusInputSources final : public InputSources {
  public:
    // `componentXml` is the component file that names the engine and the program to start.
    explicit IBusInputSources(std::filesystem::path componentXml);
    // Registers the component with the daemon at IBUS_ADDRESS (or the session's). False when no
    // daemon answers, the file is missing or not a component, or the daemon refuses.
    bool registerInputMethod() override;

  private:
    std::filesystem::path componentXml_;
};

}  // namespace tavo::fe
