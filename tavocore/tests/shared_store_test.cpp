// One database file under several processes and under faults the disk brings: every test provokes
// the real failure (a second process, a file size limit, a removed file) and then checks that
// nothing learned was lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/learning.h"
#include "engine/persistence.h"
#include "storage_test_support.h"

namespace tavo::core {
namespace {

using test_support::exec;
using test_support::open_engine;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;

// A word of three characters unique to (tag, n < 100), with its reading.
struct Word {
    std::string text;
    std::string reading;
};

Word word_for(int tag, int n) {
    static constexpr std::array<const char*, 10> kDigits{"零", "一", "二", "三", "四",
                                                         "五", "六", "七", "八", "九"};
    static constexpr std::array<const char*, 10> kDigitReadings{"ling", "yi",  "er", "san", "si",
                                                                "wu",   "liu", "qi", "ba",  "jiu"};
    static constexpr std::array<const char*, 2> kTags{"甲", "乙"};
    static constexpr std::array<const char*, 2> kTagReadings{"jia", "yi"};
    return {std::string(kTags[tag]) + kDigits[n / 10] + kDigits[n % 10],
            std::string(kTagReadings[tag]) + ' ' + kDigitReadings[n / 10] + ' ' +
                kDigitReadings[n % 10]};
}

// Counts of one row, looked up with bound parameters.
std::int64_t count_of(sqlite::Connection& conn, const char* sql, const std::string& a,
                      const std::string& b = {}) {
    auto stmt = conn.prepare_cached(sql);
    EXPECT_TRUE(stmt.ok());
    if (!stmt.ok()) return -1;
    auto bound = b.empty() ? (*stmt)->bind_all(a) : (*stmt)->bind_all(a, b);
    EXPECT_TRUE(bound.ok());
    auto row = (*stmt)->step();
    return row.ok() && row.value() ? (*stmt)->column_int64(0) : 0;
}

// A pipe between the test and a child process, read and written a byte at a time.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds.data()), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
    bool receive() const {
        char byte = 0;
        return ::read(fds[0], &byte, 1) == 1;
    }
    std::array<int, 2> fds{-1, -1};
};

int wait_exit_code(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SharedStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine engine = open_engine(db);
        ASSERT_TRUE(flush(engine).ok());
    }

    TempDir dir;
    std::string db = dir.file("tavo.db");
};

constexpr int kRounds = 100;

// Each child teaches its own words, commits one shared phrase and flushes after every round,
// retrying while the other holds the lock: the usual life of two front ends over one file.
int teach_and_flush(const std::string& db, int tag, const Pipe& ready, const Pipe& go) {
    auto opened = new_with_db(db);
    if (!opened.ok()) return 2;
    Engine& engine = opened.value();
    // The first flush applies the scaling of the open, on tables still empty: the counts below
    // then add up exactly, whatever the order of the flushes.
    if (!flush(engine).ok()) return 5;
    ready.send();
    // Both open before either writes, so that neither reads the other's rows.
    if (!go.receive()) return 3;
    for (int r = 0; r < kRounds; ++r) {
        const Word word = word_for(tag, r);
        learn(engine, word.text, word.reading);
        commit_internal(engine, "gongxiang", "共享", "gong xiang", false, false);
        int attempts = 0;
        while (!flush(engine).ok()) {
            if (++attempts == 20) return 4;
        }
    }
    return 0;
}

TEST_F(SharedStoreTest, TwoProcessesFlushingInTurnKeepEachOthersLearning) {
    Pipe ready;
    Pipe go;
    std::array<pid_t, 2> children{};
    for (int tag = 0; tag < 2; ++tag) {
        children[tag] = ::fork();
        ASSERT_NE(children[tag], -1);
        if (children[tag] == 0) ::_exit(teach_and_flush(db, tag, ready, go));
    }
    ASSERT_TRUE(ready.receive());
    ASSERT_TRUE(ready.receive());
    go.send();
    go.send();
    for (pid_t child : children) EXPECT_EQ(wait_exit_code(child), 0);

    auto conn = raw_open(db);
    int missing_words = 0;
    int wrong_counts = 0;
    int missing_pairs = 0;
    for (int tag = 0; tag < 2; ++tag) {
        for (int r = 0; r < kRounds; ++r) {
            const Word word = word_for(tag, r);
            if (count_of(conn, "SELECT COUNT(*) FROM user_words WHERE text = ?1", word.text) != 1)
                ++missing_words;
            if (count_of(conn, "SELECT count FROM user_counts WHERE text = ?1", word.text) != 1)
                ++wrong_counts;
            if (r > 0 &&
                count_of(conn, "SELECT count FROM user_bigram_counts WHERE prev = ?1 AND text = ?2",
                         word_for(tag, r - 1).text, word.text) != 1) {
                ++missing_pairs;
            }
        }
    }
    EXPECT_EQ(missing_words, 0);
    EXPECT_EQ(wrong_counts, 0);
    EXPECT_EQ(missing_pairs, 0);
    // Both processes' commits of the same phrase add up.
    EXPECT_EQ(count_of(conn, "SELECT count FROM user_counts WHERE text = ?1", "共享"), 2 * kRounds);
    EXPECT_EQ(count_of(conn, "SELECT count FROM user_input_mappings WHERE input = ?1 AND text = ?2",
                       "gongxiang", "共享"),
              2 * kRounds);
}

TEST_F(SharedStoreTest, EveryScalingReachesEveryProcessesCountsOnceAndDeletionsHold) {
    Engine first = open_engine(db);
    Engine second = open_engine(db);
    for (int i = 0; i < 16; ++i) commit_internal(first, "", "甲乙", "jia yi", false, false);
    commit_internal(first, "", "删掉", "shan diao", false, false);
    ASSERT_TRUE(flush(first).ok());
    auto conn = raw_open(db);
    EXPECT_EQ(count_of(conn, "SELECT count FROM user_counts WHERE text = ?1", "甲乙"), 16);

    // The scaling of the second engine's open reaches the first one's 16 (to 14) before its own
    // 8 are added.
    for (int i = 0; i < 8; ++i) commit_internal(second, "", "甲乙", "jia yi", false, false);
    ASSERT_TRUE(flush(second).ok());
    EXPECT_EQ(count_of(conn, "SELECT count FROM user_counts WHERE text = ?1", "甲乙"), 22);

    // The first engine scales (22 to 19, rounded as memory rounds) and forgets a text: the
    // scaling is no decrement of its own count, and the forgotten row goes.
    recompute_modulators(first);
    first.freq_model.forget("删掉");
    ASSERT_TRUE(flush(first).ok());
    EXPECT_EQ(count_of(conn, "SELECT count FROM user_counts WHERE text = ?1", "甲乙"), 19);
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM user_counts WHERE text = ?1", "删掉"), 0);
}

TEST_F(SharedStoreTest, WriteLockOfAnotherProcessFailsTheFlushClearlyAndLosesNothing) {
    Pipe locked;
    Pipe release;
    const pid_t holder = ::fork();
    ASSERT_NE(holder, -1);
    if (holder == 0) {
        auto conn = sqlite::Connection::open(db, SQLITE_OPEN_READWRITE);
        if (!conn.ok() || !conn->execute_batch("BEGIN IMMEDIATE").ok()) ::_exit(2);
        locked.send();
        if (!release.receive()) ::_exit(3);
        ::_exit(conn->execute_batch("COMMIT").ok() ? 0 : 4);
    }
    ASSERT_TRUE(locked.receive());

    // Opening needs no write lock when there is nothing to clean up.
    Engine engine = open_engine(db);
    learn(engine, "锁住", "suo zhu");
    ::testing::internal::CaptureStderr();
    const auto flushed = flush(engine);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(flushed.ok());
    if (!flushed.ok()) {
        EXPECT_EQ(flushed.error().code & 0xff, SQLITE_BUSY);
    }
    EXPECT_NE(said.find("[flush] not saved, kept for the next flush: database is locked"),
              std::string::npos)
        << said;
    EXPECT_TRUE(is_dirty(engine));

    release.send();
    EXPECT_EQ(wait_exit_code(holder), 0);
    ASSERT_TRUE(flush(engine).ok());
    auto conn = raw_open(db);
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM user_words WHERE text = ?1", "锁住"), 1);
    EXPECT_EQ(count_of(conn, "SELECT count FROM user_counts WHERE text = ?1", "锁住"), 1);
}

// The file size limit stands in for a full disk; it also binds a process running as root.
TEST_F(SharedStoreTest, FullDiskFailsTheFlushUntilThereIsRoomAgain) {
    constexpr int kWords = 3000;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);              // a write past the limit then fails with EFBIG
        std::freopen("/dev/null", "w", stderr);  // learning announces long words
        auto opened = new_with_db(db);
        if (!opened.ok()) ::_exit(2);
        Engine& engine = opened.value();
        if (!flush(engine).ok()) ::_exit(3);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit unlimited = limit;
        const auto size = [](const std::string& path) {
            struct stat info {};
            return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
        };
        limit.rlim_cur = static_cast<rlim_t>(std::max(size(db), size(db + "-wal")));
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
        for (int i = 0; i < kWords; ++i) {
            const Word word = word_for(0, i % 100);
            const Word more = word_for(1, i / 100);
            learn(engine, word.text + more.text, word.reading + ' ' + more.reading);
        }
        const auto full = flush(engine);
        if (full.ok()) ::_exit(5);
        if ((full.error().code & 0xff) != SQLITE_FULL && (full.error().code & 0xff) != SQLITE_IOERR)
            ::_exit(6);
        if (::setrlimit(RLIMIT_FSIZE, &unlimited) != 0) ::_exit(7);
        ::_exit(flush(engine).ok() ? 0 : 8);
    }
    ASSERT_EQ(wait_exit_code(child), 0);
    auto conn = raw_open(db);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), kWords);
    EXPECT_EQ(test_support::text_of(conn, "PRAGMA integrity_check"), "ok");
}

TEST_F(SharedStoreTest, RemovedFileIsMadeAnewSoThatWhatWasLearnedSinceIsKept) {
    Engine engine = open_engine(db);
    learn(engine, "旧的", "jiu de");
    ASSERT_TRUE(flush(engine).ok());
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);

    learn(engine, "新的", "xin de");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(flush(engine).ok());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("was removed or replaced since it was opened"), std::string::npos) << said;

    auto conn = raw_open(db);
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM user_words WHERE text = ?1", "新的"), 1);
    EXPECT_EQ(count_of(conn, "SELECT count FROM user_counts WHERE text = ?1", "新的"), 1);
}

// As root, file modes do not stop writes; the child gives up root first where it has it.
TEST_F(SharedStoreTest, ReadOnlyFileFailsTheOpenAndIsLeftAsItWas) {
    {
        Engine engine = open_engine(db);
        learn(engine, "留着", "liu zhe");
        ASSERT_TRUE(flush(engine).ok());
    }
    std::filesystem::permissions(db, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
    const auto before = std::filesystem::last_write_time(db);
    const auto size_before = std::filesystem::file_size(db);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::testing::internal::CaptureStderr();
        auto opened = new_with_db(db);
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (opened.ok()) ::_exit(3);
        ::_exit(said.find("[storage] cannot open") != std::string::npos ? 0 : 4);
    }
    EXPECT_EQ(wait_exit_code(child), 0);
    EXPECT_EQ(std::filesystem::last_write_time(db), before);
    EXPECT_EQ(std::filesystem::file_size(db), size_before);

    std::filesystem::permissions(db, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    auto conn = raw_open(db);
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM user_words WHERE text = ?1", "留着"), 1);
}

TEST_F(SharedStoreTest, FailedOpenLeavesTheJournalModeAlone) {
    const std::string other = dir.file("other.db");
    {
        auto conn = raw_open(other);
        // A table of the same name but another shape: the schema cannot be completed.
        exec(conn, "CREATE TABLE user_words (x INTEGER);");
    }
    EXPECT_FALSE(new_with_db(other).ok());
    auto conn = raw_open(other);
    EXPECT_EQ(test_support::text_of(conn, "PRAGMA journal_mode"), "delete");
}

}  // namespace
}  // namespace tavo::core
