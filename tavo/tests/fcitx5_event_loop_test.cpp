// The front end's main loop over fcitx5's own event loop, run here without fcitx5: posted tasks
// and timers become fcitx5 event sources, in order, and a cancelled timer never fires.
#include <fcitx-utils/event.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/fcitx5/fcitx5_event_loop.h"

namespace tavo::fe::fcitx5 {
namespace {

// Runs `fcitx` until `done` holds, giving up after `seconds`: a watchdog timer ends the loop. An
// fcitx5 loop runs once: it cannot be started again after it ended.
template <typename Done>
bool runUntil(fcitx::EventLoop& fcitx, EventLoop& loop, Done done, double seconds = 5) {
    bool gaveUp = false;
    Timer check = loop.repeating(0.001, [&] {
        if (done()) fcitx.exit();
    });
    auto watchdog = fcitx.addTimeEvent(
        CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + static_cast<std::uint64_t>(seconds * 1e6), 0,
        [&](fcitx::EventSourceTime*, std::uint64_t) {
            gaveUp = true;
            fcitx.exit();
            return true;
        });
    fcitx.exec();
    return !gaveUp && done();
}

TEST(Fcitx5EventLoop, RunsPostsInOrderAndTimersByDueTimeAndHonoursCancel) {
    fcitx::EventLoop fcitx;
    Fcitx5EventLoop loop(fcitx);
    std::vector<std::string> ran;
    std::thread other([&] { loop.post([&] { ran.push_back("from another thread"); }); });
    other.join();
    loop.post([&] {
        ran.push_back("posted 1");
        // Queued by a task: runs after the tasks already queued.
        loop.post([&] { ran.push_back("posted by a task"); });
    });
    loop.post([&] { ran.push_back("posted 2"); });
    Timer late = loop.singleShot(0.05, [&] { ran.push_back("late"); });
    Timer early = loop.singleShot(0.01, [&] { ran.push_back("early"); });
    Timer cancelled = loop.singleShot(0.02, [&] { ran.push_back("cancelled"); });
    {
        Timer dropped = loop.singleShot(0.02, [&] { ran.push_back("dropped"); });
    }
    cancelled.cancel();
    EXPECT_TRUE(late.pending());
    EXPECT_FALSE(cancelled.pending());
    ASSERT_TRUE(runUntil(fcitx, loop, [&] { return !late.pending(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"from another thread", "posted 1", "posted 2",
                                             "posted by a task", "early", "late"}));
    EXPECT_FALSE(early.pending());
    EXPECT_GT(loop.now(), 1.7e9);
}

TEST(Fcitx5EventLoop, ARepeatingTimerRepeatsUntilItStopsItselfAndAOneShotMayStartAnother) {
    fcitx::EventLoop fcitx;
    Fcitx5EventLoop loop(fcitx);
    int ticks = 0;
    Timer tick;
    tick = loop.repeating(0.002, [&] {
        if (++ticks == 3) tick.cancel();
    });
    bool second = false;
    Timer chain;
    Timer first = loop.singleShot(0.001, [&] {
        // Started from inside a firing timer, under a fresh id.
        chain = loop.singleShot(0.001, [&] { second = true; });
    });
    // Some turns after both, so a wrongly kept timer would have had its chance.
    bool settled = false;
    Timer settle = loop.singleShot(0.03, [&] { settled = true; });
    ASSERT_TRUE(runUntil(fcitx, loop, [&] { return !tick.pending() && second && settled; }));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(chain.pending());
}

TEST(Fcitx5EventLoop, ATaskPostedFromAnotherThreadWakesAnIdleLoop) {
    fcitx::EventLoop fcitx;
    Fcitx5EventLoop loop(fcitx);
    bool ran = false;
    std::thread other;
    // Started once the loop runs and sleeps: only the dispatcher can wake it for the task.
    Timer start = loop.singleShot(0.01, [&] {
        other = std::thread([&] {
            loop.post([&] {
                ran = true;
                fcitx.exit();
            });
        });
    });
    auto watchdog = fcitx.addTimeEvent(CLOCK_MONOTONIC, fcitx::now(CLOCK_MONOTONIC) + 5000000, 0,
                                       [&](fcitx::EventSourceTime*, std::uint64_t) {
                                           fcitx.exit();
                                           return true;
                                       });
    fcitx.exec();
    other.join();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tavo::fe::fcitx5
