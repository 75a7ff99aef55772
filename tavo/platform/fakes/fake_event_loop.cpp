/*
 * Runs posted tasks and timers only when the test calls runPending or advance, on a clock kept in
 * whole nanoseconds. post and takeQueued share the queue under queueLock_, so other threads may
 * post; timers_ and the clock are used only from the test's thread. advance alternates between
 * draining the queue and firing the earliest due timer, so tasks and timers that a firing task
 * starts take part in the same advance.
 */
#include "platform/fakes/fake_event_loop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavo::fe {

// Whole nanoseconds, so ten steps of 0.1 s make exactly one second.
std::int64_t FakeEventLoop::toNanos(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

FakeEventLoop::FakeEventLoop(double start) : now_(toNanos(start)) {}

void FakeEventLoop::post(Task task) {
    std::lock_guard lock(queueLock_);
    queue_.push_back(std::move(task));
}

double FakeEventLoop::now() const {
    return static_cast<double>(now_) / 1e9;
}

bool FakeEventLoop::takeQueued(Task& task) {
    std::lock_guard lock(queueLock_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void FakeEventLoop::runPending() {
    // One task is taken under the lock and run outside it, so a task may post again without
    // deadlock; what it posts runs within this same call.
    Task task;
    while (takeQueued(task)) task();
}

void FakeEventLoop::advance(double seconds) {
    // A negative step counts as zero, so the clock never goes backwards.
    const std::int64_t target = now_ + std::max<std::int64_t>(0, toNanos(seconds));
    for (;;) {
        runPending();
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // Timers due after the target wait for a later advance.
            if (it->second.due > target) continue;
            if (next == timers_.end() || it->second.due < next->second.due ||
                (it->second.due == next->second.due && it->second.order < next->second.order)) {
                next = it;
            }
        }
        if (next == timers_.end()) break;
        // max keeps the clock from stepping back to a due time already behind it.
        now_ = std::max(now_, next->second.due);
        // The shared_ptr is copied before the entry is erased or changed, so the task stays alive
        // even if it cancels its own timer.
        std::shared_ptr<Task> task = next->second.task;
        if (next->second.interval == 0) {
            timers_.erase(next);
        } else {
            // A repeating timer is rescheduled before its task runs, with a fresh order so it
            // sorts after timers already waiting at that due time; at 0.5 s intervals,
            // advance(1.2) fires it at 0.5 and 1.0.
            next->second.due += next->second.interval;
            next->second.order = nextOrder_++;
        }
        (*task)();
    }
    // The clock ends at the target even when no timer fired.
    now_ = target;
    runPending();
}

std::uint64_t FakeEventLoop::startTimer(double seconds, bool repeats, Task task) {
    // A negative delay becomes 0, so the timer is due now and fires at the next advance, even
    // advance(0).
    std::int64_t delay = std::max<std::int64_t>(0, toNanos(seconds));
    std::uint64_t id = nextId_++;
    timers_.emplace(id, PendingTimer{now_ + delay, nextOrder_++, repeats ? delay : 0,
                                     std::make_shared<Task>(std::move(task))});
    return id;
}

void FakeEventLoop::stopTimer(std::uint64_t id) {
    timers_.erase(id);
}

bool FakeEventLoop::timerPending(std::uint64_t id) const {
    return timers_.count(id) != 0;
}

}  // namespace tavo::fe
