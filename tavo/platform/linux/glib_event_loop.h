#pragma once
// The event loop over GLib's default main context, which the IBus host and Qt both run.
#include <cstdint>
#include <unordered_map>

#include "platform/event_loop.h"

typedef struct _GSource GSource;

namespace tavo::fe {

// Tasks and timers attach to GLib's default main context; whoever runs that context (a GLib
// main loop, Qt's event dispatcher) runs them. Destroy it on the main thread after its timers.
class GLibEventLoop final : public EventLoop {
  public:
    GLibEventLoop() = default;
    ~GLibEventLoop() override;
    GLibEventLoop(const GLibEventLoop&) = delete;
    GLibEventLoop& operator=(const GLibEventLoop&) = delete;

    void post(Task task) override;
    double now() const override;

  protected:
    std::uint64_t startTimer(double seconds, bool repeats, Task task) override;
    void stopTimer(std::uint64_t id) override;
    bool timerPending(std::uint64_t id) const override;

  private:
    struct TimerEntry;
    static int fire(void* data);
    static void destroyEntry(void* data);
    std::unordered_map<std::uint64_t, GSource*> timers_;
    std::uint64_t nextId_ = 1;
};

}  // namespace tavo::fe
