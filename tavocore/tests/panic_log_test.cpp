#include "capi/panic_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

#include "storage_test_support.h"

namespace tavo::core {
namespace {

class PanicLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) saved_home_ = home;
        if (const char* data = std::getenv("XDG_DATA_HOME")) saved_data_home_ = data;
        ::setenv("HOME", home_.path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::create_directories(folder());
    }
    void TearDown() override {
        if (saved_home_) {
            ::setenv("HOME", saved_home_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
        if (saved_data_home_) {
            ::setenv("XDG_DATA_HOME", saved_data_home_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    std::filesystem::path folder() const { return home_.path() / ".local" / "share" / "tavo"; }
    std::string log() const {
        std::ifstream in(folder() / "tavocore-panic.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    test_support::TempDir home_;
    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_data_home_;
};

TEST_F(PanicLogTest, ContainedFailuresAppendOneLineEach) {
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw std::logic_error("broken"); }), -2);
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw 7; }), -2);
    EXPECT_EQ(contain_panic("flush", -2, [] { return 0; }), 0);
    EXPECT_EQ(log(), "[tavocore panic] flush 'broken'\n[tavocore panic] flush '(unknown panic)'\n");
}

TEST_F(PanicLogTest, WithoutAHomeNothingIsLoggedAndTheResultStands) {
    ::unsetenv("HOME");
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw std::logic_error("x"); }), -2);
    ::setenv("HOME", "", 1);
    EXPECT_EQ(contain_panic("flush", -2, []() -> int { throw std::logic_error("x"); }), -2);
    EXPECT_EQ(log(), "");
}

TEST_F(PanicLogTest, TheFolderFollowsXdgDataHomeWhenItIsAbsolute) {
    struct Case {
        const char* data_home;  // nullptr: unset
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, (home_.path() / ".local/share/tavo").string()},
        {"", (home_.path() / ".local/share/tavo").string()},
        {"relative/data", (home_.path() / ".local/share/tavo").string()},
        {"/srv/data", "/srv/data/tavo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_home ? c.data_home : "(unset)");
        if (c.data_home) {
            ::setenv("XDG_DATA_HOME", c.data_home, 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(user_data_dir(), c.expected);
    }
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(user_data_dir(), std::nullopt);
}

TEST(PanicLogDeathTest, ExhaustedMemoryEndsTheProcess) {
    EXPECT_DEATH(contain_panic("flush", -2, []() -> int { throw std::bad_alloc(); }), "");
}

}  // namespace
}  // namespace tavo::core
