#pragma once
// The event loop over fcitx5's own: inside fcitx5 nobody runs GLib's main context, so tasks and
// timers must be fcitx5's event sources.
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/event_loop.h"

namespace fcitx {
class EventDispatcher;
class EventLoop;
struct EventSource;
struct EventSourceTime;
}  // namespace fcitx

namespace tavo::fe::fcitx5 {

// Tasks and timers become fcitx5 event sources on `loop`, which must outlive this object; make
// and destroy it on the thread that runs `loop`. Tasks posted from other threads wake the loop
// through an fcitx5 event dispatcher.
class Fcitx5EventLoop final : public EventLoop {
  public:
    explicit Fcitx5EventLoop(fcitx::EventLoop& loop);
    ~Fcitx5EventLoop() override;
    Fcitx5EventLoop(const Fcitx5EventLoop&) = delete;
    Fcitx5EventLoop& operator=(const Fcitx5EventLoop&) = delete;

    void post(Task task) override;
    double now() const override;

  protected:
    std::uint64_t startTimer(double seconds, bool repeats, Task task) override;
    void stopTimer(std::uint64_t id) override;
    bool timerPending(std::uint64_t id) const override;

  private:
    struct TimerEntry {
        std::unique_ptr<fcitx::EventSourceTime> source;
        std::uint64_t intervalMicroseconds;
        bool repeats;
        Task task;
    };
    void runPosted();
    bool fire(std::uint64_t id);
    // A source is never destroyed inside its own callback: it is parked here and goes at the
    // next turn of the loop.
    void retire(std::unique_ptr<fcitx::EventSourceTime> source);

    fcitx::EventLoop& loop_;
    const std::thread::id mainThread_;
    std::mutex postedMutex_;
    std::vector<Task> posted_;
    // One defer source, armed again whenever a task is posted on the main thread.
    std::unique_ptr<fcitx::EventSource> postedSource_;
    std::unique_ptr<fcitx::EventDispatcher> dispatcher_;
    std::unordered_map<std::uint64_t, TimerEntry> timers_;
    std::vector<std::unique_ptr<fcitx::EventSourceTime>> retired_;
    std::uint64_t nextId_ = 1;
};

}  // namespace tavo::fe::fcitx5
