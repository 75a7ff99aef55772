/*
 * Drives FlushScheduler on a fake event loop whose clock moves only through advance, over a real
 * engine whose database lives in a temporary folder. The scheduler reaches the engine and the
 * composing flag through lambdas, so tests change both between steps. It reports through a
 * FileLogger, and a successful flush is counted by its "user freq flushed" line. The cases cover
 * the restarting debounce, deferral while composing, the minute tick, teardown, a refused write
 * and a missing engine.
 */
#include "core/flush_scheduler.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "core/file_logger.h"
#include "platform/fakes/fake_event_loop.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

using test::TempFolder;

// Members are built in declaration order: folder first, since the logger's path and the engine's
// database live in it, and scheduler last, since it holds the loop, the logger and lambdas over
// the fields above it.
class FlushSchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = tavo_engine_new_with_db((folder.path() / "tavo.db").c_str());
        ASSERT_NE(engine, nullptr);
        // A new engine reports dirty; start from a clean one.
        ASSERT_EQ(tavo_engine_flush(engine), 0);
        ASSERT_FALSE(tavo_engine_is_dirty(engine));
    }
    void TearDown() override { tavo_engine_free(engine); }

    void commit(const char* text) { tavo_engine_commit(engine, text); }
    long flushes() const {
        auto lines = test::logMessages(folder.path());
        // Counts whole messages equal to that text, so failure lines and other messages are not
        // taken for flushes.
        return std::count(lines.begin(), lines.end(), "user freq flushed");
    }

    TempFolder folder;
    FakeEventLoop loop;
    FileLogger logger{folder.path()};
    TavoEngine* engine = nullptr;
    bool composing = false;
    // Both lambdas read the fields when called, so setting engine or composing in a test changes
    // what the next timer firing sees.
    FlushScheduler scheduler{loop, logger, [this] { return engine; }, [this] { return composing; }};
};

// Each request replaces the pending one rather than adding another flush.
TEST_F(FlushSchedulerTest, TenCommitsWithinASecondFlushOnceTwoSecondsAfterTheLast) {
    for (int i = 0; i < 10; ++i) {
        commit("你好");
        scheduler.scheduleDebounce(FlushScheduler::debounceDelay);
        loop.advance(0.1);
    }
    // The last request came at 0.9 s; its flush is due at 2.9 s.
    loop.advance(1.899);
    EXPECT_EQ(flushes(), 0);
    // The loop leaves the clock at 1.0; adding 1.899 stops one millisecond short of 2.9, and the
    // next millisecond fires the flush.
    loop.advance(0.001);
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(tavo_engine_is_dirty(engine));
    // With the engine clean, ten more seconds write nothing further.
    loop.advance(10);
    EXPECT_EQ(flushes(), 1);
}

// Due at 2 with composing set, the flush waits half a second and checks again.
TEST_F(FlushSchedulerTest, ACompositionDefersTheFlushInHalfSecondStepsUntilItEnds) {
    commit("你好");
    composing = true;
    scheduler.scheduleDebounce(2);
    loop.advance(2);
    EXPECT_EQ(flushes(), 0);
    // The checks at 2.5, 3.0, 3.5, 4.0 and 4.5 all find composing still set.
    loop.advance(0.5 * 5);
    EXPECT_EQ(flushes(), 0);
    EXPECT_TRUE(tavo_engine_is_dirty(engine));
    composing = false;
    loop.advance(0.49);
    EXPECT_EQ(flushes(), 0);
    // The next check, at 5.0, finds the composition over and flushes.
    loop.advance(0.01);
    EXPECT_EQ(flushes(), 1);
}

// Teardown writes at once regardless of composing and leaves neither the periodic nor the debounce
// timer pending.
TEST_F(FlushSchedulerTest, TeardownFlushesMidCompositionAndStopsEveryTimer) {
    scheduler.startPeriodic();
    commit("你好");
    composing = true;
    scheduler.scheduleDebounce(2);
    scheduler.teardown();
    EXPECT_EQ(flushes(), 1);
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(FlushSchedulerTest, ThePeriodicFlushRunsEveryMinuteAndWritesOnlyADirtyEngine) {
    scheduler.startPeriodic();
    // Nothing learned: the tick recomputes the modulators, finds nothing to write, logs nothing.
    loop.advance(60);
    EXPECT_TRUE(test::logMessages(folder.path()).empty());
    commit("你好");
    // Committed at 60, the next tick is at 120: 59.9 falls short, and 0.1 more reaches it.
    loop.advance(59.9);
    EXPECT_EQ(flushes(), 0);
    loop.advance(0.1);
    EXPECT_EQ(flushes(), 1);
    // Idle minutes neither write nor scale the counts down again.
    loop.advance(600);
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(tavo_engine_is_dirty(engine));
    commit("世界");
    // Committed at 720, the tick at 780 writes the second flush.
    loop.advance(60);
    EXPECT_EQ(flushes(), 2);
}

// When the engine's write is refused, the failure is logged with the engine's code and the engine
// stays dirty, so a later flush writes the same counts.
TEST_F(FlushSchedulerTest, AFailedFlushIsLoggedWithItsCodeAndWrittenByALaterOne) {
    // A trigger refuses the count rows, as a full disk or a broken file would.
    sqlite3* db = nullptr;
    // A second connection to the engine's database file installs the trigger underneath the
    // engine.
    ASSERT_EQ(sqlite3_open((folder.path() / "tavo.db").c_str(), &db), SQLITE_OK);
    const char* refuse =
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON user_counts BEGIN SELECT RAISE(ABORT, "
        "'refused'); END;";
    ASSERT_EQ(sqlite3_exec(db, refuse, nullptr, nullptr, nullptr), SQLITE_OK);
    commit("你好");
    scheduler.flush();
    // Only the failure line appears; no success line is logged for this flush.
    EXPECT_EQ(test::logMessages(folder.path()), (std::vector<std::string>{"flush failed, rc=-1"}));
    EXPECT_TRUE(tavo_engine_is_dirty(engine));

    // The trigger is dropped and this connection closed before the retry, so the debounced flush
    // can succeed.
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse_insert", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    scheduler.scheduleDebounce(2);
    loop.advance(2);
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(tavo_engine_is_dirty(engine));
}

// With the engine lambda returning null, flush and teardown log nothing.
TEST_F(FlushSchedulerTest, WithoutAnEngineNothingHappens) {
    TavoEngine* kept = engine;
    engine = nullptr;
    scheduler.flush();
    scheduler.teardown();
    // Restored so that TearDown frees the engine.
    engine = kept;
    EXPECT_TRUE(test::logMessages(folder.path()).empty());
}

}  // namespace
}  // namespace tavo::fe
