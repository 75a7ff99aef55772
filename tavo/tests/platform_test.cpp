/*
 * Tests the Linux platform pieces: InstalledUserPaths finding files in share/tavo beside a bin
 * folder and choosing XDG folders, the ICU word tokenizer, and the tokenizer that cuts only where
 * a test put bars.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/fakes/fake_platform.h"
#include "platform/linux/icu_word_tokenizer.h"
#include "platform/linux/installed_user_paths.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

TEST(InstalledUserPaths, FindsResourcesBesideTheProgramAndTheFoldersTheEngineChooses) {
    TempFolder prefix;
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(prefix.path() / "share" / "tavo" / "sub");
    test::writeFile(prefix.path() / "share" / "tavo" / "tavo.db", "seed");
    // Given the program at prefix/bin/tavo, resources are looked for in prefix/share/tavo.
    InstalledUserPaths paths(prefix.path() / "bin" / "tavo");

    EXPECT_EQ(paths.resource("tavo.db"), prefix.path() / "share" / "tavo" / "tavo.db");
    EXPECT_EQ(paths.resource("missing.bin"), std::nullopt);
    EXPECT_EQ(paths.resource("sub"), std::nullopt);  // a folder is no resource
    EXPECT_EQ(paths.resource(""), std::nullopt);

    // Each folder follows its own variable when that is an absolute path, else lies under HOME.
    const fs::path home = ::getenv("HOME");
    struct Case {
        const char* variable;
        // A pointer to member, so one loop checks all three folder getters.
        std::optional<fs::path> (InstalledUserPaths::*folder)() const;
        fs::path fallback;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", &InstalledUserPaths::dataFolder, home / ".local/share/tavo"},
        {"XDG_CONFIG_HOME", &InstalledUserPaths::configFolder, home / ".config/tavo"},
        {"XDG_STATE_HOME", &InstalledUserPaths::stateFolder, home / ".local/state/tavo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const char* old = ::getenv(c.variable);
        // Saved so the variable is put back after the case; one that was unset stays unset.
        std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(c.variable, "/some/where", 1);
        EXPECT_EQ((paths.*c.folder)(), fs::path("/some/where/tavo"));
        ::setenv(c.variable, "relative", 1);
        EXPECT_EQ((paths.*c.folder)(), c.fallback);
        ::unsetenv(c.variable);
        EXPECT_EQ((paths.*c.folder)(), c.fallback);
        if (saved) ::setenv(c.variable, saved->c_str(), 1);
    }
}

TEST(IcuWordTokenizer, CutsSimplifiedChineseIntoWordsAndKeepsTheOtherPieces) {
    IcuWordTokenizer tokenizer;
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"我们今天去北京大学", {"我们", "今天", "去", "北京", "大学"}},
        {"你好世界", {"你好", "世界"}},
        {"你好，world 42", {"你好", "，", "world", " ", "42"}},
        {"", {}},
    };
    // Punctuation, spaces and digits come back as pieces of their own, and an empty text gives no
    // pieces.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokenizer.split(c.text), c.pieces);
    }
    // Broken UTF-8 is not a reason to fail: it comes back as U+FFFD.
    EXPECT_EQ(tokenizer.split("\xff你好"), (std::vector<std::string>{"\xEF\xBF\xBD", "你好"}));
}

TEST(BarWordTokenizer, CutsWhereTheTestPutBars) {
    BarWordTokenizer tokenizer;
    // Empty pieces between two bars are dropped, and a text without bars is one piece.
    EXPECT_EQ(tokenizer.split("我们|今天||去"), (std::vector<std::string>{"我们", "今天", "去"}));
    EXPECT_EQ(tokenizer.split("整句"), (std::vector<std::string>{"整句"}));
}

}  // namespace
}  // namespace tavo::fe
