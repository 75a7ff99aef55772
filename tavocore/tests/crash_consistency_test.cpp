// A child process learns and flushes in rounds and is killed with SIGKILL at a random moment; the
// file it leaves must pass SQLite's integrity check and hold, in every table, the state of one
// whole flush, at least the last one the child reported. TAVO_CRASH_TRIALS sets the number of
// trials (CI runs more than the default), TAVO_CRASH_SEED repeats a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/learning.h"
#include "engine/persistence.h"
#include "storage_test_support.h"

namespace tavo::core {
namespace {

using test_support::open_engine;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;
using test_support::text_of;

// Texts each round adds to the counts besides its word: enough rows that a kill often lands in
// the middle of a flush.
constexpr int kBulkPerRound = 400;
constexpr int kMaxRounds = 1000;

std::string digits(int n) {
    static constexpr std::array<const char*, 10> kDigits{"零", "一", "二", "三", "四",
                                                         "五", "六", "七", "八", "九"};
    std::string out;
    for (int div = 100; div > 0; div /= 10) out += kDigits[(n / div) % 10];
    return out;
}

// Round r: one taught word (a user word, its count, and a pair with the previous one), a phrase
// and a character committed r times in all (counts, an input mapping, a per-reading count), and
// kBulkPerRound new counted texts. After each successful flush the round's number goes to `out`.
[[noreturn]] void learn_in_rounds(const std::string& db, int out) {
    std::freopen("/dev/null", "w", stderr);  // long taught words are announced
    auto opened = new_with_db(db);
    if (!opened.ok()) ::_exit(2);
    Engine& engine = opened.value();
    if (!flush(engine).ok()) ::_exit(3);
    for (int r = 1; r <= kMaxRounds; ++r) {
        learn(engine, "甲" + digits(r), "jia ling ling ling");
        commit_internal(engine, "lunci", "轮次", "lun ci", false, false);
        commit_internal(engine, "lun", "轮", "lun", false, false);
        for (int i = 0; i < kBulkPerRound; ++i) {
            engine.freq_model.record("批" + digits(r) + digits(i));
        }
        if (!flush(engine).ok()) ::_exit(4);
        if (::write(out, &r, sizeof r) != sizeof r) ::_exit(5);
    }
    ::_exit(0);
}

// Checks that every table holds the state right after round `rounds` was flushed.
void expect_state_of_round(sqlite::Connection& conn, std::int64_t rounds) {
    const struct {
        const char* sql;
        std::int64_t expected;
    } kChecks[] = {
        {"SELECT COUNT(*) FROM user_words WHERE text LIKE '甲%'", rounds},
        {"SELECT COUNT(*) FROM user_counts WHERE text LIKE '甲%' AND count = 1", rounds},
        {"SELECT COUNT(*) FROM user_counts WHERE text LIKE '批%'", rounds * kBulkPerRound},
        {"SELECT COALESCE(MAX(count), 0) FROM user_counts WHERE text = '轮'", rounds},
        {"SELECT COALESCE(MAX(count), 0) FROM user_input_mappings "
         "WHERE input = 'lunci' AND text = '轮次'",
         rounds},
        {"SELECT COALESCE(MAX(count), 0) FROM user_pinyin_counts "
         "WHERE text = '轮' AND pinyin = 'lun'",
         rounds},
        {"SELECT COUNT(*) FROM user_bigram_counts WHERE prev LIKE '甲%' AND text LIKE '甲%'",
         rounds > 0 ? rounds - 1 : 0},
    };
    for (const auto& check : kChecks)
        EXPECT_EQ(scalar(conn, check.sql), check.expected) << check.sql;
}

int env_int(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

TEST(CrashConsistency, KilledDuringRoundsOfLearningAndFlushingLeavesOneWholeFlush) {
    const int trials = env_int("TAVO_CRASH_TRIALS", 12);
    const auto seed =
        static_cast<std::uint32_t>(env_int("TAVO_CRASH_SEED", std::random_device{}()));
    SCOPED_TRACE("TAVO_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    int killed_in_flight = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempDir dir;
        const std::string db = dir.file("tavo.db");
        {
            Engine engine = open_engine(db);
            ASSERT_TRUE(flush(engine).ok());
        }
        std::array<int, 2> fds{};
        ASSERT_EQ(::pipe(fds.data()), 0);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(fds[0]);
            learn_in_rounds(db, fds[1]);
        }
        ::close(fds[1]);

        // Kill after a random number of reported rounds and a random moment into the next one.
        const int wait_rounds = std::uniform_int_distribution<int>(0, 4)(random);
        int reported = 0;
        bool exited = false;
        for (int r = 0; r < wait_rounds; ++r) {
            if (::read(fds[0], &reported, sizeof reported) != sizeof reported) {
                exited = true;
                break;
            }
        }
        if (!exited) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << WEXITSTATUS(status);
        // Rounds the child reported before it died.
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        for (int r = 0; ::read(fds[0], &r, sizeof r) == sizeof r;) reported = r;
        ::close(fds[0]);

        auto conn = raw_open(db);
        EXPECT_EQ(text_of(conn, "PRAGMA integrity_check"), "ok");
        const std::int64_t rounds =
            scalar(conn, "SELECT COALESCE(MAX(count), 0) FROM user_counts WHERE text = '轮次'");
        // Nothing reported as flushed is lost; at most the flush under way made it too.
        EXPECT_GE(rounds, reported);
        EXPECT_LE(rounds, reported + 1);
        if (rounds == reported + 1) ++killed_in_flight;
        expect_state_of_round(conn, rounds);
        // The engine opens the file again.
        EXPECT_TRUE(new_with_db(db).ok());
    }
    std::printf("crash trials: %d, killed after a commit no one was told of: %d\n", trials,
                killed_in_flight);
}

}  // namespace
}  // namespace tavo::core
