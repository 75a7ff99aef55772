/*
 * Tests contain_panic, which runs a callable and returns its result; on an exception it returns
 * the given fallback and appends one line to tavocore-panic.log in HOME's .local/state/tavo. Each
 * test gets its own temporary HOME, so the log and its folder start absent. The tests cover the
 * line format, silence when there is no usable HOME, private modes, refusing to follow links or
 * block on a FIFO, and std::bad_alloc ending the process instead of being contained.
 */
#include "capi/panic_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

#include "storage_test_support.h"
#include "user_files_test_support.h"

namespace tavo::core {
namespace {

class PanicLogTest : public ::testing::Test {
  protected:
    // The log lies in the state folder; it is not made beforehand, so its creation is seen.
    std::filesystem::path folder() const { return home_.path() / ".local" / "state" / "tavo"; }
    std::filesystem::path file() const { return folder() / "tavocore-panic.log"; }
    std::string log() const { return test_support::read_file(file()); }

    test_support::TempDir home_;
    // Declared after home_, so the temporary folder exists before HOME points at it.
    test_support::ScopedEnv home_env_{"HOME", home_.path().c_str()};
    // XDG_STATE_HOME is given no value, so the folder follows HOME, as folder() expects.
    test_support::ScopedEnv state_env_{"XDG_STATE_HOME", nullptr};
};

TEST_F(PanicLogTest, ContainedFailuresAppendOneLineEach) {
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw std::logic_error("broken"); }), -2);
    // A thrown value not derived from std::exception is logged as '(unknown panic)'.
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw 7; }), -2);
    // A call that returns normally passes its result through and adds nothing to the log.
    EXPECT_EQ(contain_panic("flush", -2, [] { return 0; }), 0);
    EXPECT_EQ(log(), "[tavocore panic] flush 'broken'\n[tavocore panic] flush '(unknown panic)'\n");
}

TEST_F(PanicLogTest, WithoutAHomeNothingIsLoggedAndTheResultStands) {
    ::unsetenv("HOME");
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw std::logic_error("x"); }), -2);
    ::setenv("HOME", "", 1);
    // An empty HOME counts as no home as well.
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw std::logic_error("x"); }), -2);
    // The file under the temporary home was never written.
    EXPECT_EQ(log(), "");
}

TEST_F(PanicLogTest, TheLogAndItsFolderArePrivate) {
    contain_panic("flush", -2, []() -> int { throw std::logic_error("first"); });
    EXPECT_EQ(test_support::mode_of(folder()), 0700);
    EXPECT_EQ(test_support::mode_of(file()), 0600);
    // A log an earlier version left readable is narrowed when it is next written.
    ::chmod(file().c_str(), 0644);
    contain_panic("flush", -2, []() -> int { throw std::logic_error("second"); });
    EXPECT_EQ(test_support::mode_of(file()), 0600);
    EXPECT_EQ(log(), "[tavocore panic] flush 'first'\n[tavocore panic] flush 'second'\n");
}

TEST_F(PanicLogTest, ALinkOrFifoInPlaceOfTheLogIsNeitherFollowedNorWaitedOn) {
    std::filesystem::create_directories(folder());
    const std::filesystem::path victim = home_.path() / "victim";
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path& log, const std::filesystem::path& victim);
    };
    const Case cases[] = {
        {"a link",
         [](const auto& log, const auto& victim) { std::filesystem::create_symlink(victim, log); }},
        {"a dangling link",
         [](const auto& log, const auto& victim) {
             std::filesystem::create_symlink(victim.string() + ".new", log);
         }},
        {"a FIFO", [](const auto& log, const auto&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_file(victim, "keep me");
        std::filesystem::remove(file());
        c.plant(file(), victim);
        int result = 0;
        // Opening a FIFO for writing can block until a reader appears; this check fails if the
        // call waits on the path.
        EXPECT_TRUE(test_support::finishes_without_waiting_on(file().string(), [&] {
            result = contain_panic("flush", -2, []() -> int { throw std::logic_error("x"); });
        }));
        EXPECT_EQ(result, -2);
        // The link's target keeps its contents, and the dangling link's target is not created.
        EXPECT_EQ(test_support::read_file(victim), "keep me");
        EXPECT_FALSE(std::filesystem::exists(victim.string() + ".new"));
    }
}

TEST(PanicLogDeathTest, ExhaustedMemoryEndsTheProcess) {
    // std::bad_alloc is not contained: the process dies, and any death message passes.
    EXPECT_DEATH(contain_panic("flush", -2, []() -> int { throw std::bad_alloc(); }), "");
}

}  // namespace
}  // namespace tavo::core
