#pragma once
// Real database files in a fresh temporary folder, and raw SQL access to set them up and look
// into them behind the store's back.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/persistence.h"
#include "storage/sqlite.h"
#include "storage/storage.h"

namespace tavo::core::test_support {

class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tavo-storage-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A plain read-write connection, no pragmas and no schema.
inline sqlite::Connection raw_open(const std::string& path) {
    auto conn = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(conn.ok()) << conn.error().message;
    return std::move(conn).value();
}

inline void exec(sqlite::Connection& conn, const char* sql) {
    auto status = conn.execute_batch(sql);
    ASSERT_TRUE(status.ok()) << status.error().message << " in: " << sql;
}

// The first column of the first row as an integer, or the text of the first column.
inline std::int64_t scalar(sqlite::Connection& conn, const char* sql) {
    auto stmt = conn.prepare_cached(sql);
    EXPECT_TRUE(stmt.ok()) << stmt.error().message;
    if (!stmt.ok()) return -1;
    auto row = (*stmt)->step();
    EXPECT_TRUE(row.ok() && row.value()) << sql;
    return row.ok() && row.value() ? (*stmt)->column_int64(0) : -1;
}

inline std::string text_of(sqlite::Connection& conn, const char* sql) {
    auto stmt = conn.prepare_cached(sql);
    EXPECT_TRUE(stmt.ok()) << stmt.error().message;
    if (!stmt.ok()) return {};
    auto row = (*stmt)->step();
    return row.ok() && row.value() ? (*stmt)->column_text(0) : std::string();
}

// Opens read-write (pragmas and migrations included) or fails the test.
inline Storage open_store(const std::string& path) {
    auto storage = Storage::open(path);
    EXPECT_TRUE(storage.ok()) << storage.error().message;
    return std::move(storage).value();
}

// Opens an engine over the database at `path` or fails the test.
inline Engine open_engine(const std::string& path) {
    auto engine = new_with_db(path);
    EXPECT_TRUE(engine.ok()) << engine.error().message;
    return std::move(engine).value();
}

}  // namespace tavo::core::test_support
