#pragma once
// An event loop with a manual clock: nothing runs until the test says so, and time moves only
// when the test advances it.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/event_loop.h"

namespace tavo::fe {

class FakeEventLoop final : public EventLoop {
  public:
    // The clock starts at `start` seconds since 1970 (2024-12-11 00:00:00 UTC by default).
    explicit FakeEventLoop(double start = 1733875200.0);

    void post(Task task) override;  // any thread
    double now() const override;

    // Runs queued tasks, and the tasks they queue, until none is left.
    void runPending();
    // Moves the clock forward by `seconds`. Due timers fire in the order of their due times (ties
    // in the order they were started), each at its own due time, with queued tasks run before
    // every timer and at the end.
    void advance(double seconds);
    // Timers started and neither cancelled nor (one-shot) fired.
    std::size_t pendingTimerCount() const { return timers_.size(); }

  protected:
    std::uint64_t startTimer(double seconds, bool repeats, Task task) override;
    void stopTimer(std::uint64_t id) override;
    bool timerPending(std::uint64_t id) const override;

  private:
    struct PendingTimer {
        std::int64_t due;       // nanoseconds on the fake clock
        std::uint64_t order;    // breaks ties between equal due times
        std::int64_t interval;  // 0 for one-shot timers
        std::shared_ptr<Task> task;
    };
    static std::int64_t toNanos(double seconds);
    bool takeQueued(Task& task);

    std::int64_t now_;
    std::uint64_t nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
    std::map<std::uint64_t, PendingTimer> timers_;
    mutable std::mutex queueLock_;
    std::deque<Task> queue_;
};

}  // namespace tavo::fe
