#pragma once
// Which application a text client belongs to, and how far its own caret reports are trusted.
//
// The trust sets may be read and changed from any thread. Whoever needs both locks takes the
// verified set's first, so two threads never wait on each other.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/caret_client.h"
#include "platform/workspace.h"

namespace tavo::fe {

class AppDetector {
  public:
    // Front applications that are never the one being typed into: the session's own shells.
    static const std::set<std::string>& ignoredFrontmostApps();

    explicit AppDetector(const Workspace& workspace) : workspace_(workspace) {}

    // The front application's identifier (its X11 window class), or else the one the client names
    // (the IBus client's program), or else that of the client's own process. `client` may be
    // null (gone).
    std::optional<std::string> applicationID(const CaretClient* client) const;
    // The client's process when it names a positive one, else 0.
    long getPID(const CaretClient* client) const;

    // The client's caret has been compared once and need not be again; forgets disagreements.
    void markClientCaretVerified(const std::string& appID);
    bool isClientCaretVerified(const std::string& appID) const;
    // Counts one disagreement; true from the second one on.
    bool recordDivergence(const std::string& appID);
    int divergenceCount(const std::string& appID) const;
    void resetDetectionState();

  private:
    const Workspace& workspace_;
    mutable std::mutex verifiedMutex_;  // taken first
    std::set<std::string> verifiedApps_;
    mutable std::mutex divergenceMutex_;
    std::map<std::string, int> divergenceCounts_;
};

}  // namespace tavo::fe
