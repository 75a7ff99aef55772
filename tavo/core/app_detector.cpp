/*
 * Picks an application identifier by trying the front application, then the client's own name,
 * then the application of the client's process. It keeps two per-application records under
 * separate mutexes: the set of applications whose caret is verified and a count of disagreements.
 * Marking an application verified clears its count; resetDetectionState clears both.
 */
#include "core/app_detector.h"

namespace tavo::fe {

// A function-local static, built once on first use. Matching is exact and case-sensitive, which is
// why both Gnome-shell and gnome-shell are listed.
const std::set<std::string>& AppDetector::ignoredFrontmostApps() {
    // The desktop's own shells and panels hold the active window while a menu or the overview is
    // up, yet the text goes to the application behind them.
    static const std::set<std::string> ids{"com.apple.loginwindow",
                                           "com.apple.dock",
                                           "com.apple.WindowManager",
                                           "Gnome-shell",
                                           "gnome-shell",
                                           "plasmashell",
                                           "Xfce4-panel"};
    return ids;
}

std::optional<std::string> AppDetector::applicationID(const CaretClient* client) const {
    // A front application with an empty or ignored identifier falls through to the client.
    if (auto app = workspace_.frontmostApplication();
        app && !app->appID.empty() && !ignoredFrontmostApps().contains(app->appID)) {
        return app->appID;
    }
    if (client) {
        if (auto id = client->applicationID(); id && !id->empty()) return id;
    }
    // getPID gives 0 for a null client or a missing or non-positive PID, so this lookup is skipped
    // then.
    if (long pid = getPID(client); pid > 0) {
        if (auto id = workspace_.appIDForPID(pid); id && !id->empty()) return id;
    }
    return std::nullopt;
}

long AppDetector::getPID(const CaretClient* client) const {
    if (!client) return 0;
    auto pid = client->processIdentifier();
    return pid && *pid > 0 ? *pid : 0;
}

void AppDetector::markClientCaretVerified(const std::string& appID) {
    // Both locks are held here, the verified set's first.
    std::lock_guard verified(verifiedMutex_);
    verifiedApps_.insert(appID);
    std::lock_guard divergence(divergenceMutex_);
    divergenceCounts_.erase(appID);
}

bool AppDetector::isClientCaretVerified(const std::string& appID) const {
    std::lock_guard verified(verifiedMutex_);
    return verifiedApps_.contains(appID);
}

bool AppDetector::recordDivergence(const std::string& appID) {
    std::lock_guard divergence(divergenceMutex_);
    // operator[] starts an unseen application at 0, so the first call gives 1 and false, the
    // second 2 and true.
    int n = ++divergenceCounts_[appID];
    return n >= 2;
}

int AppDetector::divergenceCount(const std::string& appID) const {
    std::lock_guard divergence(divergenceMutex_);
    auto it = divergenceCounts_.find(appID);
    return it == divergenceCounts_.end() ? 0 : it->second;
}

void AppDetector::resetDetectionState() {
    {
        std::lock_guard verified(verifiedMutex_);
        verifiedApps_.clear();
    }
    std::lock_guard divergence(divergenceMutex_);
    divergenceCounts_.clear();
}

}  // namespace tavo::fe
