#pragma once
// Which application the user works in.
#include <optional>
#include <string>

namespace tavo::fe {

struct RunningApplication {
    std::string appID;  // the application's identifier; may be empty
    long pid = 0;       // 0 when unknown
};

class Workspace {
  public:
    virtual ~Workspace() = default;
    // The application that owns the active window; none when there is none or it cannot be read.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The identifier of the running application with process `pid`; none when there is no such
    // application or it has no identifier.
    virtual std::optional<std::string> appIDForPID(long pid) const = 0;
};

}  // namespace tavo::fe
