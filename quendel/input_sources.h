#pragma once
// The platform's service of switchable input sources, as quendel needs it.
#include <string>
#include <vector>

namespace quendel {

struct InputSource {
    std::string id;
    bool enabled = false;
    bool select_capable = false;
};

class InputSources {
  public:
    virtual ~InputSources() = default;
    // Makes the input method installed under `app_path` known; 0 on success, else a non-zero
    // code that the caller reports and goes on from (it may already be known).
    virtual int register_app(const std::string& app_path) = 0;
    // Every installed input source, in the service's order.
    virtual std::vector<InputSource> list() = 0;
    // 0 on success, else a non-zero code.
    virtual int enable(const std::string& id) = 0;
    virtual int select(const std::string& id) = 0;
    // Takes the source off the user's list; 0 on success or when it was not on it.
    virtual int disable(const std::string& id) = 0;
};

}  // namespace quendel
