// Preferences read again after another process (the stand-alone preferences window) saved them,
// as the fcitx5 add-on does: it shares "preferences.json" with a window that runs apart.
#include <gtest/gtest.h>

#include "core/file_logger.h"
#include "core/preferences.h"
#include "platform/fakes/fake_event_loop.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;

class PreferencesReloadTest : public ::testing::Test {
  protected:
    fs::path file() const { return folder.path() / "preferences.json"; }

    test::TempFolder folder;
    FakeEventLoop loop;
    NotificationCenter center;
    FileLogger logger{folder.path()};
};

TEST_F(PreferencesReloadTest, AnotherProgramsSaveIsReadAndAnnouncedOnce) {
    test::writeFile(file(), R"({"tavo.candidatePageSize": 5})");
    Preferences prefs(loop, center, folder.path(), &logger);
    int notifications = 0;
    Subscription sub = center.observe("tavo.preferencesChanged", [&] { ++notifications; });
    EXPECT_FALSE(prefs.reload()) << "nothing changed on disk";
    EXPECT_EQ(notifications, 0);

    // The window writes the whole store, defaults included.
    test::writeFile(file(), R"({"tavo.candidatePageSize": 3, "tavo.fuzzyPinyinEnabled": true})");
    EXPECT_TRUE(prefs.reload());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(prefs.intForKey(prefkey::candidatePageSize), 3);
    EXPECT_EQ(prefs.fuzzyConfigCSV(), "enabled,jianpin_merge_zh_ch_sh");
    // Reading is all: the file is left as the other program wrote it.
    loop.advance(1);
    EXPECT_EQ(test::readFile(file()),
              R"({"tavo.candidatePageSize": 3, "tavo.fuzzyPinyinEnabled": true})");

    // A removed file means the defaults, as at start.
    fs::remove(file());
    EXPECT_TRUE(prefs.reload());
    EXPECT_EQ(prefs.intForKey(prefkey::candidatePageSize), 9);
}

TEST_F(PreferencesReloadTest, ALocalChangeNotYetSavedIsNotLost) {
    Preferences prefs(loop, center, folder.path(), &logger);
    prefs.setInt(prefkey::candidatePageSize, 4);
    test::writeFile(file(), R"({"tavo.candidatePageSize": 7})");
    EXPECT_FALSE(prefs.reload());
    EXPECT_EQ(prefs.intForKey(prefkey::candidatePageSize), 4);
    loop.advance(0.5);
    // Once saved, what is on disk is this process's own.
    EXPECT_FALSE(prefs.reload());
    EXPECT_EQ(prefs.intForKey(prefkey::candidatePageSize), 4);
}

}  // namespace
}  // namespace tavo::fe
