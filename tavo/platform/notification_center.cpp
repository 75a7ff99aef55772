/*
 * Keeps observers in a map keyed by ids that only grow, so walking the map follows subscription
 * order. observe hands back a Subscription holding the centre and the id, whose reset erases that
 * entry, and post gathers the matching ids before it calls any handler.
 */
#include "platform/notification_center.h"

#include <utility>
#include <vector>

namespace tavo::fe {

Subscription::Subscription(Subscription&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // Removes the observer this one held before taking over the other's. The moved-from side
        // is left with no centre, so its destructor erases nothing.
        reset();
        center_ = std::exchange(other.center_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Subscription::reset() {
    if (center_ != nullptr) center_->observers_.erase(id_);
    center_ = nullptr;
}

Subscription NotificationCenter::observe(std::string name, std::function<void()> handler) {
    // Wraps the no-argument handler so that both overloads store one handler type.
    return observe(std::move(name), [handler = std::move(handler)](const UserInfo&) { handler(); });
}

Subscription NotificationCenter::observe(std::string name,
                                         std::function<void(const UserInfo&)> handler) {
    std::uint64_t id = nextId_++;
    observers_.emplace(id, Observer{std::move(name), std::move(handler)});
    return Subscription(this, id);
}

void NotificationCenter::post(const std::string& name, const UserInfo& userInfo) {
    // Calling handlers while walking the map would break if one subscribes or unsubscribes. The id
    // snapshot is looked up again before each call, so removed observers are skipped and new ones
    // wait.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, observer] : observers_) {
        if (observer.name == name) ids.push_back(id);
    }
    for (std::uint64_t id : ids) {
        auto it = observers_.find(id);
        if (it == observers_.end()) continue;
        // A copy, so an observer that unsubscribes itself does not destroy the running handler.
        auto handler = it->second.handler;
        handler(userInfo);
    }
}

}  // namespace tavo::fe
