#pragma once
// The main loop as the front end sees it: queued tasks, timers and the time.
#include <cstdint>
#include <functional>

namespace tavo::fe {

class EventLoop;

// A started timer. Destroying the handle or calling cancel() stops it, so an object that keeps
// its timers as members is never called back after it is gone. Move-only; the loop that made it
// must outlive it. A default-constructed handle holds no timer.
class Timer {
  public:
    Timer() = default;
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { cancel(); }

    // Stops the timer; harmless when it has already fired or holds none. A timer may cancel
    // itself from its own task.
    void cancel();
    // True until the timer is cancelled or, for a one-shot timer, until its task has started.
    bool pending() const;

  private:
    friend class EventLoop;
    Timer(EventLoop* loop, std::uint64_t id) : loop_(loop), id_(id) {}
    EventLoop* loop_ = nullptr;
    std::uint64_t id_ = 0;
};

// Every task and timer runs on the main thread, one at a time, never inside the call that queued
// it. Only post() may be called from another thread.
class EventLoop {
  public:
    using Task = std::function<void()>;
    virtual ~EventLoop() = default;

    // Queues `task` to run after the current work. Any thread.
    virtual void post(Task task) = 0;

    // Runs `task` once, `seconds` from now (at the next turn when not positive).
    Timer singleShot(double seconds, Task task);
    // Runs `task` every `seconds` until the handle is cancelled. Intervals below a millisecond
    // count as a millisecond, so a repeating timer can never starve the loop.
    Timer repeating(double seconds, Task task);

    // Wall-clock time in seconds since 1970-01-01 UTC.
    virtual double now() const = 0;

  protected:
    static constexpr double kMinimumInterval = 0.001;
    // Starts a timer; returns its id, never 0.
    virtual std::uint64_t startTimer(double seconds, bool repeats, Task task) = 0;
    virtual void stopTimer(std::uint64_t id) = 0;
    virtual bool timerPending(std::uint64_t id) const = 0;

  private:
    friend class Timer;
};

}  // namespace tavo::fe
