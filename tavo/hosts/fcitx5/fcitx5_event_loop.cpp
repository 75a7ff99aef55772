#include "hosts/fcitx5/fcitx5_event_loop.h"

#include <fcitx-utils/event.h>
#include <fcitx-utils/eventdispatcher.h>

#include <cmath>
#include <ctime>
#include <utility>

namespace tavo::fe::fcitx5 {

namespace {

std::uint64_t microseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    const double us = std::ceil(seconds * 1e6);
    return us >= 1.8e19 ? UINT64_MAX / 2 : static_cast<std::uint64_t>(us);
}

constexpr std::uint64_t kAccuracyMicroseconds = 1000;

}  // namespace

Fcitx5EventLoop::Fcitx5EventLoop(fcitx::EventLoop& loop)
    : loop_(loop),
      mainThread_(std::this_thread::get_id()),
      dispatcher_(std::make_unique<fcitx::EventDispatcher>()) {
    postedSource_ = loop_.addDeferEvent([this](fcitx::EventSource*) {
        runPosted();
        return true;
    });
    // Defer sources fire once and stay until armed again.
    postedSource_->setEnabled(false);
    dispatcher_->attach(&loop_);
}

Fcitx5EventLoop::~Fcitx5EventLoop() {
    // Tasks still queued from other threads are dropped with the dispatcher.
    dispatcher_->detach();
}

void Fcitx5EventLoop::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    if (std::this_thread::get_id() == mainThread_) {
        postedSource_->setOneShot();
    } else {
        // The dispatcher runs this on the main thread, where arming the source is safe.
        dispatcher_->schedule([this] { postedSource_->setOneShot(); });
    }
}

void Fcitx5EventLoop::runPosted() {
    retired_.clear();
    // Only the tasks queued so far: one posted by a task runs at the next turn, so a task that
    // posts itself cannot keep the loop from everything else.
    std::vector<Task> batch;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        batch.swap(posted_);
    }
    for (Task& task : batch) task();
    std::lock_guard<std::mutex> lock(postedMutex_);
    if (!posted_.empty()) postedSource_->setOneShot();
}

double Fcitx5EventLoop::now() const {
    return static_cast<double>(fcitx::now(CLOCK_REALTIME)) / 1e6;
}

std::uint64_t Fcitx5EventLoop::startTimer(double seconds, bool repeats, Task task) {
    const std::uint64_t id = nextId_++;
    const std::uint64_t interval = microseconds(seconds);
    try {
        // fcitx5's loop coalesces timers within their accuracy, and 0 asks for its default of a
        // quarter second: a millisecond keeps timers in the order they are due.
        auto source = loop_.addTimeEvent(
            CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + interval, kAccuracyMicroseconds,
            [this, id](fcitx::EventSourceTime*, std::uint64_t) { return fire(id); });
        timers_.emplace(id, TimerEntry{std::move(source), interval, repeats, std::move(task)});
    } catch (const fcitx::EventLoopException&) {
        // The loop has ended (fcitx5 is unloading its add-ons): such a timer would never fire.
    }
    return id;
}

bool Fcitx5EventLoop::fire(std::uint64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return true;
    if (!it->second.repeats) {
        // Forgotten before the task runs, so the task may start a new timer and a cancel from
        // inside it is a no-op; the source itself is still running this callback.
        Task task = std::move(it->second.task);
        retire(std::move(it->second.source));
        timers_.erase(it);
        task();
        return true;
    }
    it->second.source->setNextInterval(it->second.intervalMicroseconds);
    it->second.source->setOneShot();
    // Copied: the task may cancel its own timer, which destroys the entry.
    Task task = it->second.task;
    task();
    return true;
}

void Fcitx5EventLoop::retire(std::unique_ptr<fcitx::EventSourceTime> source) {
    source->setEnabled(false);
    retired_.push_back(std::move(source));
    postedSource_->setOneShot();
}

void Fcitx5EventLoop::stopTimer(std::uint64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    retire(std::move(it->second.source));
    timers_.erase(it);
}

bool Fcitx5EventLoop::timerPending(std::uint64_t id) const {
    return timers_.count(id) != 0;
}

}  // namespace tavo::fe::fcitx5
