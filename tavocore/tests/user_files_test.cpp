/*
 * Tests the per-user folder lookup and the first-start copy of the seed database into the user's
 * data path. copy_seed_database reports copied, present or failed. The tests check that it creates
 * missing parent folders as 0700 and the database as 0600, and that nothing is left at db_ plus
 * ".copying". The SeedCopyTest fixture writes a 0644 seed into a temporary folder and aims the
 * copy at a nested path that does not yet exist. Environment variables are changed only through
 * ScopedEnv, which restores them when its scope ends.
 */
#include "capi/user_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "storage_test_support.h"
#include "user_files_test_support.h"

namespace tavo::core {
namespace {

namespace fs = std::filesystem;
using test_support::mode_of;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::write_file;

// Each of the three lookups is tried with its variable unset, empty, relative and absolute. Only
// the absolute value is used; the others fall back under HOME, and with neither the result is
// nullopt.
TEST(UserFolders, EachFollowsItsXdgVariableWhenAbsoluteElseLiesUnderHome) {
    ScopedEnv home("HOME", "/home/u");
    struct Folder {
        const char* variable;
        std::optional<std::string> (*folder)();
        const char* under_home;
    };
    const Folder folders[] = {
        {"XDG_DATA_HOME", user_data_dir, "/home/u/.local/share/tavo"},
        {"XDG_CONFIG_HOME", user_config_dir, "/home/u/.config/tavo"},
        {"XDG_STATE_HOME", user_state_dir, "/home/u/.local/state/tavo"},
    };
    struct Value {
        const char* value;  // nullptr: unset
        bool absolute;
    };
    const Value values[] = {{nullptr, false}, {"", false}, {"relative/dir", false}, {"/srv", true}};
    for (const Folder& f : folders) {
        for (const Value& v : values) {
            SCOPED_TRACE(std::string(f.variable) + "=" + (v.value ? v.value : "(unset)"));
            ScopedEnv variable(f.variable, v.value);
            // With XDG_CONFIG_HOME=/srv the config folder is /srv/tavo; with relative/dir it is
            // /home/u/.config/tavo.
            EXPECT_EQ(f.folder(), v.absolute ? "/srv/tavo" : f.under_home);
        }
        // Both objects live to the end of this folder's iteration, so HOME and the variable are
        // restored before the next folder.
        ScopedEnv unset(f.variable, nullptr);
        ScopedEnv no_home("HOME", nullptr);
        EXPECT_EQ(f.folder(), std::nullopt) << f.variable;
    }
}

class SeedCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seed_ = dir_.file("seed.db");
        write_file(seed_, "seed database bytes");
        ::chmod(seed_.c_str(), 0644);
        // The user and tavo folders are not created here, so the copy must make them itself.
        db_ = (dir_.path() / "user" / "tavo" / "tavo.db").string();
    }
    std::string partial() const { return db_ + ".copying"; }

    test_support::TempDir dir_;
    std::string seed_;
    std::string db_;
};

TEST_F(SeedCopyTest, TheCopyIsPrivateAndNothingAlreadyThereIsReplaced) {
    ASSERT_EQ(copy_seed_database(seed_, db_), SeedCopy::copied);
    EXPECT_EQ(read_file(db_), "seed database bytes");
    EXPECT_EQ(mode_of(db_), 0600);  // the seed is 0644
    EXPECT_EQ(mode_of(dir_.path() / "user" / "tavo"), 0700);
    EXPECT_EQ(mode_of(dir_.path() / "user"), 0700);
    // symlink_status is used so that even a dangling link left at the temporary name would count
    // as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial())));

    write_file(db_, "learned");
    EXPECT_EQ(copy_seed_database(seed_, db_), SeedCopy::present);
    EXPECT_EQ(read_file(db_), "learned");
    // Not even a link is replaced: the engine decides what it can open.
    fs::remove(db_);
    fs::create_symlink(dir_.file("elsewhere.db"), db_);
    EXPECT_EQ(copy_seed_database(seed_, db_), SeedCopy::present);
    // The link's target was never created, so the copy did not write through the link.
    EXPECT_FALSE(fs::exists(dir_.file("elsewhere.db")));
}

// Each case rebuilds the folders and plants something at the temporary name before copying. The
// copy must still succeed, leave the victim unchanged, not create the dangling link's target, and
// leave nothing at that name.
TEST_F(SeedCopyTest, WhatIsFoundAtTheTemporaryNameIsNeitherFollowedNorKept) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& partial, const std::string& victim);
    };
    const Case cases[] = {
        {"a link to another file",
         [](const std::string& partial, const std::string& victim) {
             fs::create_symlink(victim, partial);
         }},
        {"a dangling link",
         [](const std::string& partial, const std::string& victim) {
             fs::create_symlink(victim + ".missing", partial);
         }},
        {"the half copy of an interrupted start",
         [](const std::string& partial, const std::string&) { write_file(partial, "half"); }},
    };
    const std::string victim = dir_.file("victim");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "user");
        fs::create_directories(dir_.path() / "user" / "tavo");
        write_file(victim, "keep me");
        c.plant(partial(), victim);
        ASSERT_EQ(copy_seed_database(seed_, db_), SeedCopy::copied);
        EXPECT_EQ(read_file(db_), "seed database bytes");
        EXPECT_EQ(read_file(victim), "keep me");
        EXPECT_FALSE(fs::exists(victim + ".missing"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(partial())));
    }
}

// Opening a FIFO for reading waits for a writer, so finishes_without_waiting_on fails the test
// after ten seconds instead of hanging. A missing seed must also give failed.
TEST_F(SeedCopyTest, ASeedThatIsNoPlainFileFailsAtOnceAndLeavesNothing) {
    fs::remove(seed_);
    ASSERT_EQ(::mkfifo(seed_.c_str(), 0600), 0);
    // result starts at copied, so failed can only come from the call.
    SeedCopy result = SeedCopy::copied;
    EXPECT_TRUE(test_support::finishes_without_waiting_on(
        seed_, [&] { result = copy_seed_database(seed_, db_); }));
    EXPECT_EQ(result, SeedCopy::failed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(db_)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial())));
    EXPECT_EQ(copy_seed_database(dir_.file("missing.db"), db_), SeedCopy::failed);
}

TEST_F(SeedCopyTest, CopiesStartedAtTheSameMomentLeaveOneWholeCopy) {
    // A seed large enough for the copies to overlap.
    std::string big(8 << 20, 'x');
    // Every 4096th byte gets a letter from its offset, so blocks differ and a copy with blocks out
    // of place would not equal big.
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 26);
    write_file(seed_, big);
    constexpr int kStarts = 8;
    std::atomic<int> waiting{kStarts};
    std::vector<SeedCopy> results(kStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] {
            // Each thread counts down and spins until all eight have started, so the calls begin
            // at nearly the same moment.
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            results[i] = copy_seed_database(seed_, db_);
        });
    }
    for (auto& t : starts) t.join();
    int copied = 0;
    for (SeedCopy r : results) {
        EXPECT_NE(r, SeedCopy::failed);
        copied += r == SeedCopy::copied;
    }
    // Exactly one start may report copied; the rest must see present, and the file must equal the
    // seed byte for byte.
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(read_file(db_), big);
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial())));
}

}  // namespace
}  // namespace tavo::core
