#include "core/app_detector.h"

namespace tavo::fe {

const std::set<std::string>& AppDetector::ignoredFrontmostBundleIDs() {
    static const std::set<std::string> ids{"com.apple.loginwindow", "com.apple.dock",
                                           "com.apple.WindowManager"};
    return ids;
}

std::optional<std::string> AppDetector::getBundleID(const CaretClient* client) const {
    if (auto app = workspace_.frontmostApplication();
        app && !app->bundleID.empty() && !ignoredFrontmostBundleIDs().contains(app->bundleID)) {
        return app->bundleID;
    }
    if (long pid = getPID(client); pid > 0) {
        if (auto id = workspace_.bundleIDForPID(pid); id && !id->empty()) return id;
    }
    return std::nullopt;
}

long AppDetector::getPID(const CaretClient* client) const {
    if (!client) return 0;
    auto pid = client->processIdentifier();
    return pid && *pid > 0 ? *pid : 0;
}

void AppDetector::markIMKVerified(const std::string& bundleID) {
    std::lock_guard verified(verifiedMutex_);
    verifiedBundleIDs_.insert(bundleID);
    std::lock_guard divergence(divergenceMutex_);
    divergenceCounts_.erase(bundleID);
}

bool AppDetector::isIMKVerified(const std::string& bundleID) const {
    std::lock_guard verified(verifiedMutex_);
    return verifiedBundleIDs_.contains(bundleID);
}

bool AppDetector::recordDivergence(const std::string& bundleID) {
    std::lock_guard divergence(divergenceMutex_);
    int n = ++divergenceCounts_[bundleID];
    return n >= 2;
}

int AppDetector::divergenceCount(const std::string& bundleID) const {
    std::lock_guard divergence(divergenceMutex_);
    auto it = divergenceCounts_.find(bundleID);
    return it == divergenceCounts_.end() ? 0 : it->second;
}

void AppDetector::resetDetectionState() {
    {
        std::lock_guard verified(verifiedMutex_);
        verifiedBundleIDs_.clear();
    }
    std::lock_guard divergence(divergenceMutex_);
    divergenceCounts_.clear();
}

}  // namespace tavo::fe
