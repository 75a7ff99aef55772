#pragma once
// Named notifications inside the process ("tavo.preferencesChanged" and the like). The same on
// every platform, so there is no platform version and no fake: tests use this one.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace tavo::fe {

class NotificationCenter;

// Keeps one observer registered; destroying it (or reset()) removes the observer. Move-only;
// the centre must outlive it.
class Subscription {
  public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset();

  private:
    friend class NotificationCenter;
    Subscription(NotificationCenter* center, std::uint64_t id) : center_(center), id_(id) {}
    NotificationCenter* center_ = nullptr;
    std::uint64_t id_ = 0;
};

// What a notification carries beside its name, as {"index": 3} for a click on the candidate
// panel; an empty object when the poster gave nothing.
using UserInfo = nlohmann::json;

// Main thread only.
class NotificationCenter {
  public:
    // `handler` runs on every post of `name` while the subscription lives.
    [[nodiscard]] Subscription observe(std::string name, std::function<void()> handler);
    [[nodiscard]] Subscription observe(std::string name,
                                       std::function<void(const UserInfo&)> handler);

    // Calls the observers of `name` at once, in the order they subscribed. An observer removed
    // by an earlier one is not called; one added meanwhile waits for the next post.
    void post(const std::string& name, const UserInfo& userInfo = UserInfo::object());

  private:
    friend class Subscription;
    struct Observer {
        std::string name;
        std::function<void(const UserInfo&)> handler;
    };
    std::map<std::uint64_t, Observer> observers_;
    std::uint64_t nextId_ = 1;
};

}  // namespace tavo::fe
