/*
 * Tests the event loops and the NotificationCenter. FakeEventLoop fires timers only while
 * advance() moves its clock and runs posted tasks only in runPending(), so exact orders and times
 * can be checked. GLibEventLoop is driven by iterating the default GLib context until a condition
 * holds. A Timer is a handle: cancel(), destruction or assignment of another timer stops it, and
 * pending() tells whether it is still due.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fakes/fake_event_loop.h"
#include "platform/linux/glib_event_loop.h"
#include "platform/notification_center.h"

namespace tavo::fe {
namespace {

TEST(FakeEventLoop, TimersFireInDueOrderEachAtItsOwnTime) {
    FakeEventLoop loop;
    const double start = loop.now();
    std::vector<std::string> fired;
    auto record = [&](std::string name) {
        return [&, name] { fired.push_back(name + "@" + std::to_string(loop.now() - start)); };
    };
    Timer late = loop.singleShot(2.0, record("late"));
    Timer early = loop.singleShot(0.5, record("early"));
    // The two timers due at 1.0 fire in the order they were made.
    Timer tieFirst = loop.singleShot(1.0, record("tie1"));
    Timer tieSecond = loop.singleShot(1.0, record("tie2"));
    // The 0.75 repeat fires at 0.75 and 1.5 within two seconds and is then still pending. It is
    // the one timer pendingTimerCount reports.
    Timer tick = loop.repeating(0.75, record("tick"));

    loop.advance(0.4);
    EXPECT_TRUE(fired.empty());
    loop.advance(1.6);
    EXPECT_EQ(fired, (std::vector<std::string>{"early@0.500000", "tick@0.750000", "tie1@1.000000",
                                               "tie2@1.000000", "tick@1.500000", "late@2.000000"}));
    EXPECT_DOUBLE_EQ(loop.now() - start, 2.0);
    EXPECT_FALSE(late.pending());
    EXPECT_TRUE(tick.pending());
    EXPECT_EQ(loop.pendingTimerCount(), 1u);
}

TEST(FakeEventLoop, CancelledAndDestroyedTimersNeverFire) {
    FakeEventLoop loop;
    int fired = 0;
    Timer cancelled = loop.singleShot(1.0, [&] { ++fired; });
    cancelled.cancel();
    {
        Timer dropped = loop.singleShot(1.0, [&] { ++fired; });
    }
    Timer replaced = loop.singleShot(1.0, [&] { fired += 10; });
    // Assigning a new timer drops the one due at 1.0, so only the 3.0 timer adds its 100.
    replaced = loop.singleShot(3.0, [&] { fired += 100; });
    loop.advance(2.0);
    EXPECT_EQ(fired, 0);
    loop.advance(1.0);
    EXPECT_EQ(fired, 100);
}

TEST(FakeEventLoop, ARepeatingTimerMayStopItselfAndTasksQueuedByTimersRun) {
    FakeEventLoop loop;
    int ticks = 0;
    bool posted = false;
    Timer tick;
    tick = loop.repeating(0.1, [&] {
        if (++ticks == 3) {
            tick.cancel();
            loop.post([&] { posted = true; });
        }
    });
    // At 0.1 per tick, advance(10) would allow about 100 ticks; the timer stops itself at the
    // third. A task posted during advance() runs within it, without runPending().
    loop.advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(posted);
}

TEST(FakeEventLoop, PostedTasksWaitForTheTestAndMayComeFromOtherThreads) {
    FakeEventLoop loop;
    std::vector<int> order;
    std::thread other([&] { loop.post([&] { order.push_back(1); }); });
    other.join();
    loop.post([&] {
        order.push_back(2);
        loop.post([&] { order.push_back(3); });
    });
    EXPECT_TRUE(order.empty());
    // The task from the other thread was queued first. A task posted by a running task joins the
    // same runPending() pass and runs after it.
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Runs the default GLib context until `done` or a bounded number of iterations.
template <typename Done>
void iterateUntil(Done done) {
    // The bound keeps a test from hanging if the condition never holds. Passing TRUE lets each
    // iteration block until a source is ready.
    for (int i = 0; i < 10000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
}

TEST(GLibEventLoop, RunsPostsAndTimersOnTheDefaultContextAndHonoursCancel) {
    GLibEventLoop loop;
    std::vector<std::string> ran;
    std::thread other([&] { loop.post([&] { ran.push_back("posted"); }); });
    other.join();
    // Even with a zero delay, the timer fires only when the context is iterated, so the cancel
    // before that takes effect.
    Timer cancelled = loop.singleShot(0, [&] { ran.push_back("cancelled"); });
    Timer kept = loop.singleShot(0, [&] { ran.push_back("kept"); });
    cancelled.cancel();
    EXPECT_TRUE(kept.pending());
    iterateUntil([&] { return ran.size() >= 2; });
    // One more quiet turn, so a wrongly kept timer would have had its chance.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "kept"}));
    EXPECT_FALSE(kept.pending());
    EXPECT_GT(loop.now(), 1.7e9);
}

TEST(GLibEventLoop, ARepeatingTimerStopsItselfFromItsOwnTask) {
    GLibEventLoop loop;
    int ticks = 0;
    Timer tick;
    tick = loop.repeating(0.001, [&] {
        if (++ticks == 3) tick.cancel();
    });
    // The ticks are 1 ms apart, so a few iterations suffice. The loop stops as soon as the timer
    // is no longer pending.
    iterateUntil([&] { return !tick.pending(); });
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(ticks, 3);
}

TEST(NotificationCenter, DeliversByNameUntilTheSubscriptionGoes) {
    NotificationCenter center;
    std::vector<std::string> got;
    Subscription a = center.observe("tavo.preferencesChanged", [&] { got.push_back("a"); });
    Subscription other = center.observe("tavo.userDictChanged", [&] { got.push_back("other"); });
    Subscription b;
    // `a` removes `b` before its turn; `b` must not run after it was removed.
    Subscription removesB = center.observe("tavo.preferencesChanged", [&] { b.reset(); });
    b = center.observe("tavo.preferencesChanged", [&] { got.push_back("b"); });
    center.post("tavo.preferencesChanged");
    EXPECT_EQ(got, (std::vector<std::string>{"a"}));
    // After `a` goes, the remaining observer of this name only resets `b`, so the next post adds
    // nothing to `got`.
    a.reset();
    center.post("tavo.preferencesChanged");
    center.post("tavo.userDictChanged");
    EXPECT_EQ(got, (std::vector<std::string>{"a", "other"}));
}

TEST(NotificationCenter, CarriesTheUserInformationOfEachPost) {
    NotificationCenter center;
    std::vector<UserInfo> got;
    int plain = 0;
    Subscription info = center.observe("tavo.candidateSelected",
                                       [&](const UserInfo& userInfo) { got.push_back(userInfo); });
    // An observer that takes no UserInfo is still called for each post of the name.
    Subscription bare = center.observe("tavo.candidateSelected", [&] { ++plain; });
    center.post("tavo.candidateSelected", {{"index", 3}});
    center.post("tavo.candidateSelected");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (UserInfo{{"index", 3}}));
    // A post without user information is delivered as an empty JSON object.
    EXPECT_TRUE(got[1].is_object() && got[1].empty());
    EXPECT_EQ(plain, 2);
}

}  // namespace
}  // namespace tavo::fe
