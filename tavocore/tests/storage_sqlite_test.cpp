/*
 * Exercises the sqlite wrapper over one temporary table t with text key k, integer n and real r.
 * It covers Transaction rollback and commit, parameter binding, the prepare_cached statement cache
 * and error codes. prepare_cached must hand out independent statements when the same SQL is held
 * twice at once. A statement coming back from the cache must be reset with its bindings cleared,
 * even after other statements have pushed it out.
 */
#include "storage/sqlite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage_test_support.h"

namespace tavo::core::sqlite {
namespace {

using test_support::exec;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;

class SqliteWrapperTest : public ::testing::Test {
  protected:
    TempDir dir;
    Connection conn = raw_open(dir.file("t.db"));
    void SetUp() override { exec(conn, "CREATE TABLE t (k TEXT PRIMARY KEY, n INTEGER, r REAL)"); }
};

// A Transaction that leaves scope without commit rolls back, so the first insert is gone; commit
// makes the second insert stay.
TEST_F(SqliteWrapperTest, TransactionRollsBackUnlessCommitted) {
    {
        auto tx = Transaction::begin(conn);
        ASSERT_TRUE(tx.ok());
        exec(conn, "INSERT INTO t (k) VALUES ('dropped')");
    }
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM t"), 0);
    {
        auto tx = Transaction::begin(conn);
        ASSERT_TRUE(tx.ok());
        exec(conn, "INSERT INTO t (k) VALUES ('kept')");
        ASSERT_TRUE(tx->commit().ok());
    }
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM t"), 1);
}

TEST_F(SqliteWrapperTest, ValuesRoundTripThroughBoundParameters) {
    auto insert = conn.prepare_cached("INSERT INTO t (k, n, r) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(insert.ok());
    const std::string key = std::string("a'b\0c", 5);  // quote and NUL survive binding
    // A value that needs more than 32 bits checks that integers bind as 64-bit, and 1.5 must come
    // back stored as a float.
    ASSERT_TRUE((*insert)->bind_all(key, std::int64_t{-1} << 40, 1.5).ok());
    auto done = (*insert)->execute();
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done.value(), 1);

    auto empty = conn.prepare_cached("INSERT INTO t (k) VALUES (?1)");
    ASSERT_TRUE(empty.ok());
    // A default string_view has a null data pointer, yet it must bind as empty text; the count
    // below tells the two apart.
    ASSERT_TRUE((*empty)->bind_all(std::string_view()).ok());
    ASSERT_TRUE((*empty)->execute().ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM t WHERE k = ''"), 1) << "empty text, not NULL";

    auto select = conn.prepare_cached("SELECT k, n, r FROM t WHERE k <> ''");
    ASSERT_TRUE(select.ok());
    ASSERT_TRUE((*select)->step().value());
    EXPECT_EQ((*select)->column_text(0), key);
    EXPECT_EQ((*select)->column_int64(1), std::int64_t{-1} << 40);
    EXPECT_EQ((*select)->column_type(2), SQLITE_FLOAT);
}

// Asking for SQL whose statement is still borrowed yields a second statement. The inner cursor
// starts again at row 1, and the outer one keeps its place after its first row.
TEST_F(SqliteWrapperTest, SameStatementCanBeBorrowedTwiceAtOnce) {
    exec(conn, "INSERT INTO t (k, n) VALUES ('a', 1), ('b', 2)");
    const char* sql = "SELECT n FROM t ORDER BY n";
    auto outer = conn.prepare_cached(sql);
    ASSERT_TRUE(outer.ok());
    ASSERT_TRUE((*outer)->step().value());
    {
        auto inner = conn.prepare_cached(sql);
        ASSERT_TRUE(inner.ok());
        ASSERT_TRUE((*inner)->step().value());
        EXPECT_EQ((*inner)->column_int64(0), 1);
    }
    ASSERT_TRUE((*outer)->step().value());
    EXPECT_EQ((*outer)->column_int64(0), 2) << "the outer cursor kept its place";
}

TEST_F(SqliteWrapperTest, CachedStatementsComeBackResetAcrossEvictions) {
    exec(conn, "INSERT INTO t (k, n) VALUES ('a', 1), ('b', 2)");
    // More distinct statements than the cache holds, each used twice: a statement returned to the
    // cache half-read must start from its first row again, with no parameters left bound.
    for (int round = 0; round < 2; ++round) {
        // Capacity + 4 distinct SQL texts per round push the earliest ones out before round two
        // asks for them again. Round two binds nothing, so column 1 must read NULL, and column 0
        // must be 1 again even though round one stopped after one row.
        for (std::size_t i = 0; i < Connection::kStatementCacheCapacity + 4; ++i) {
            SCOPED_TRACE(i);
            std::string sql = "SELECT n, ?1 FROM t ORDER BY n LIMIT " + std::to_string(i + 1);
            auto stmt = conn.prepare_cached(sql);
            ASSERT_TRUE(stmt.ok());
            if (round == 0) {
                ASSERT_TRUE((*stmt)->bind_all("bound").ok());
            }
            ASSERT_TRUE((*stmt)->step().value());
            EXPECT_EQ((*stmt)->column_int64(0), 1);
            EXPECT_EQ((*stmt)->column_type(1), round == 0 ? SQLITE_TEXT : SQLITE_NULL);
        }
    }
}

// The full extended code, SQLITE_CONSTRAINT_PRIMARYKEY, is kept rather than being reduced to
// SQLITE_CONSTRAINT, and the message carries SQLite's own text. A failed prepare reports plain
// SQLITE_ERROR.
TEST_F(SqliteWrapperTest, ErrorsCarryExtendedCodeAndMessage) {
    exec(conn, "INSERT INTO t (k) VALUES ('a')");
    auto insert = conn.prepare_cached("INSERT INTO t (k) VALUES (?1)");
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE((*insert)->bind_all("a").ok());
    auto done = (*insert)->execute();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().code, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_NE(done.error().message.find("UNIQUE"), std::string::npos);

    auto bad = conn.prepare_cached("SELECT nonsense FROM nowhere");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, SQLITE_ERROR);
}

}  // namespace
}  // namespace tavo::core::sqlite
