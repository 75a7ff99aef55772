/*
 * Gives Timer its move and cancel behaviour and builds handles from the loop's protected
 * startTimer. A handle is live while loop_ is set; clearing loop_ and id_ makes it inert, so a
 * second cancel or the destructor does nothing.
 */
#include "platform/event_loop.h"

#include <utility>

namespace tavo::fe {

Timer::Timer(Timer&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)), id_(std::exchange(other.id_, 0)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // Stops the timer this handle already holds before taking the other's, so that timer is
        // not left running with no handle to stop it.
        cancel();
        loop_ = std::exchange(other.loop_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Timer::cancel() {
    if (loop_ != nullptr) loop_->stopTimer(id_);
    loop_ = nullptr;
    id_ = 0;
}

bool Timer::pending() const {
    return loop_ != nullptr && loop_->timerPending(id_);
}

Timer EventLoop::singleShot(double seconds, Task task) {
    return Timer(this, startTimer(seconds, false, std::move(task)));
}

Timer EventLoop::repeating(double seconds, Task task) {
    // Written as a negated >= so that NaN is raised to the minimum too: 0.0004 becomes 0.001.
    if (!(seconds >= kMinimumInterval)) seconds = kMinimumInterval;
    return Timer(this, startTimer(seconds, true, std::move(task)));
}

}  // namespace tavo::fe
