/*
 * Tests Preferences over a temporary folder, a fake event loop, a notification center and a file
 * logger. The areas covered are the 36-key defaults table, the half-second delay that gathers
 * setters into one pretty-printed write, and integer clamping both when setting and when reading.
 * The tests also cover files that are partial, mistyped, unparsable or actually a folder, and the
 * values that are never written. Each test opens a Preferences through the fixture and moves time
 * only by calling loop.advance. A save is therefore seen only after an advance reaches 0.5 seconds
 * past the last setter.
 */
#include "core/preferences.h"

#include <gtest/gtest.h>

#include "core/file_logger.h"
#include "platform/fakes/fake_event_loop.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::TempFolder;

// Members are built in declaration order, so folder exists before logger's initializer reads
// folder.path(). Folder is also destroyed last, after the logger that writes into it.
class PreferencesTest : public ::testing::Test {
  protected:
    fs::path file() const { return folder.path() / "preferences.json"; }
    // Reads the file as it stands on disk, so it reflects only saves whose timer has already
    // fired.
    json saved() const { return json::parse(test::readFile(file())); }
    std::unique_ptr<Preferences> open() {
        // Each call builds a new Preferences that reads the file afresh, which is how tests check
        // what was actually persisted.
        return std::make_unique<Preferences>(loop, center, folder.path(), &logger);
    }

    TempFolder folder;
    FakeEventLoop loop;
    NotificationCenter center;
    FileLogger logger{folder.path()};
};

TEST_F(PreferencesTest, TheDefaultsTableHas36KeysAndTheFirstSaveWritesThemAll) {
    EXPECT_EQ(Preferences::defaults().size(), 36u);
    auto prefs = open();
    // 9 is the default, which is also the top of the 1 to 9 range seen in the clamp test.
    EXPECT_EQ(prefs->intForKey(prefkey::candidatePageSize), 9);
    // Opening writes nothing; the file appears only once a setter has scheduled a save and the
    // loop has advanced.
    EXPECT_FALSE(fs::exists(file()));

    prefs->setBool(prefkey::pageTurnTab, true);
    // Advancing by exactly the 0.5 s delay is enough for the save to fire.
    loop.advance(0.5);
    json written = saved();
    EXPECT_EQ(written.size(), 36u);
    for (const auto& [key, value] : Preferences::defaults().items()) {
        SCOPED_TRACE(key);
        // Every default is written, and only pageTurnTab differs, holding the true just set.
        EXPECT_EQ(written.at(key), key == prefkey::pageTurnTab.name ? json(true) : value);
    }
    // Pretty-printed: one member per line.
    EXPECT_NE(test::readFile(file()).find("\n  \"tavo."), std::string::npos);
}

TEST_F(PreferencesTest, ThreeSettersWithinHalfASecondWriteTheFileOnce) {
    auto prefs = open();
    int notifications = 0;
    // `sub` keeps the observer alive for the whole test. Each setter posts its notification at
    // once, not when the save fires.
    Subscription sub = center.observe("tavo.preferencesChanged", [&] { ++notifications; });
    prefs->setInt(prefkey::candidatePageSize, 5);
    loop.advance(0.2);
    prefs->setBool(prefkey::chinesePunctuation, false);
    loop.advance(0.2);
    prefs->setAppearance(IMAppearanceMode::dark);
    EXPECT_EQ(notifications, 3);

    // The setters ran at t=0, 0.2 and 0.4, and each one restarts the delay. At t=0.89 nothing is
    // written yet, and at t=0.9 (0.4 + 0.5) the single save fires, not at 0.5 as a timer started
    // by the first setter would.
    loop.advance(0.49);
    EXPECT_FALSE(fs::exists(file()));
    loop.advance(0.01);
    json written = saved();
    EXPECT_EQ(written.at("tavo.candidatePageSize"), 5);
    EXPECT_EQ(written.at("tavo.chinesePunctuation"), false);
    EXPECT_EQ(written.at("tavo.appearance"), "dark");
    // A second write would bring the file back.
    fs::remove(file());
    // After the file is removed, five more seconds pass with no file reappearing, so the timer did
    // not reschedule itself.
    loop.advance(5);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PreferencesTest, SettersClampIntegersToTheirRange) {
    auto prefs = open();
    struct Case {
        std::string_view key;
        std::int64_t set;
        std::int64_t stored;
    };
    // Ranges shown here are page size 1 to 9, double-click interval 200 to 1000, maxCorrections 0
    // to 20 and autoSolidifyThreshold at most 5. setInt returns true even when it had to clamp.
    const Case cases[] = {
        {prefkey::candidatePageSize, 0, 1},
        {prefkey::candidatePageSize, 15, 9},
        {prefkey::shiftDoubleClickInterval, 50, 200},
        {prefkey::shiftDoubleClickInterval, 5000, 1000},
        {prefkey::maxCorrections, 25, 20},
        {prefkey::maxCorrections, -3, 0},
        {prefkey::autoSolidifyThreshold, 9, 5},
        {prefkey::autoSolidifyThreshold, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.set));
        EXPECT_TRUE(prefs->setInt(c.key, c.set));
        EXPECT_EQ(prefs->intForKey(c.key), c.stored);
    }
    // A key of another type, or none at all, is not touched.
    EXPECT_FALSE(prefs->setInt(prefkey::pageTurnTab, 1));
    EXPECT_FALSE(prefs->setBool("tavo.noSuchKey", true));
    EXPECT_FALSE(prefs->store().contains("tavo.noSuchKey"));
    EXPECT_TRUE(prefs->store().at("tavo.pageTurnTab").is_boolean());
}

// A file edited by hand may hold integers that no setter stores; each reads as its key declares.
TEST_F(PreferencesTest, HandEditedIntegersOutOfRangeReadAsTheirKeyDeclares) {
    test::writeFile(file(), R"({"tavo.candidatePageSize": 0, "tavo.shiftDoubleClickInterval": 0,
                                "tavo.maxCorrections": 25, "tavo.autoSolidifyThreshold": -2})");
    auto prefs = open();
    // Out-of-range values read differently per key. Page size 0 and interval 0 give the defaults 9
    // and 400, while maxCorrections 25 clamps to 20 and threshold -2 clamps to 0.
    EXPECT_EQ(prefs->intForKey(prefkey::candidatePageSize), 9);
    EXPECT_EQ(prefs->intForKey(prefkey::shiftDoubleClickInterval), 400);
    EXPECT_EQ(prefs->intForKey(prefkey::maxCorrections), 20);
    EXPECT_EQ(prefs->intForKey(prefkey::autoSolidifyThreshold), 0);
    const struct {
        const char* file;
        std::int64_t pageSize;
        std::int64_t interval;
    } cases[] = {
        {R"({"tavo.candidatePageSize": 12, "tavo.shiftDoubleClickInterval": 150})", 9, 200},
        {R"({"tavo.candidatePageSize": -1, "tavo.shiftDoubleClickInterval": 5000})", 9, 1000},
        {R"({"tavo.candidatePageSize": 8, "tavo.shiftDoubleClickInterval": 650})", 8, 650},
    };
    // Page size 12 and -1 both read as the default 9; -1 does not give the floor of 1. The
    // interval clamps 150 to 200 and 5000 to 1000, and an in-range pair is returned unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::writeFile(file(), c.file);
        auto reread = open();
        EXPECT_EQ(reread->intForKey(prefkey::candidatePageSize), c.pageSize);
        EXPECT_EQ(reread->intForKey(prefkey::shiftDoubleClickInterval), c.interval);
    }
}

TEST_F(PreferencesTest, AFileWithOneKeyReadsTheRestFromDefaultsAndSavesOnlyItsKeys) {
    test::writeFile(file(), R"({"tavo.pageTurnTab":true})");
    auto prefs = open();
    EXPECT_TRUE(prefs->boolForKey(prefkey::pageTurnTab));
    // pageTurnBrackets is not in the file, so it reads its default, true.
    EXPECT_TRUE(prefs->boolForKey(prefkey::pageTurnBrackets));
    EXPECT_EQ(prefs->stringForKey(prefkey::shiftToggleMode), "single");
    prefs->setModeIndicatorPosition(ModeIndicatorPosition::bottomRight);
    loop.advance(0.5);
    // Only the keys already in the file plus the one just set are written. A first save with no
    // file writes all 36 instead.
    EXPECT_EQ(saved(), json::parse(R"({"tavo.pageTurnTab":true,
                                       "tavo.modeIndicatorPosition":"bottomRight"})"));
}

TEST_F(PreferencesTest, WrongTypesReadAsDefaultsAndAreKeptInTheFile) {
    test::writeFile(file(), R"({"tavo.candidatePageSize":"five","tavo.pageTurnTab":1,
                                "tavo.imkUntrustedBundleIDs":["a",3,"b"],
                                "tavo.appearance":false, "tavo.maxCorrections": 7.0})");
    auto prefs = open();
    EXPECT_EQ(prefs->intForKey(prefkey::candidatePageSize), 9);
    // The integer 1 is not a boolean, so pageTurnTab reads its default false. The double 7.0
    // likewise gives maxCorrections its default 5.
    EXPECT_FALSE(prefs->boolForKey(prefkey::pageTurnTab));
    EXPECT_EQ(prefs->stringForKey(prefkey::appearance), "system");
    EXPECT_EQ(prefs->intForKey(prefkey::maxCorrections), 5);
    // Non-string entries of the list are dropped and its strings are kept.
    EXPECT_EQ(prefs->imkUntrustedBundleIDs(), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(test::contains(test::logMessages(folder.path()),
                               "Preferences: tavo.candidatePageSize has a value of the wrong "
                               "type, its default is used"));
    prefs->setBool(prefkey::pageTurnBrackets, false);
    loop.advance(0.5);
    // The mistyped value is written back unchanged rather than replaced by its default.
    EXPECT_EQ(saved().at("tavo.candidatePageSize"), "five");
}

TEST_F(PreferencesTest, AFileThatIsNotJsonGivesDefaultsAndIsKeptAsideBeforeTheFirstSave) {
    // An array and an empty file count as broken alongside bad syntax.
    for (std::string broken : {"{not json", "[1,2,3]", ""}) {
        SCOPED_TRACE(broken);
        test::writeFile(file(), broken);
        // Clears the copy left by the previous case, so each case checks its own content.
        fs::remove(folder.path() / "preferences.json.bad");
        auto prefs = open();
        EXPECT_EQ(prefs->store(), Preferences::defaults());
        prefs->setBool(prefkey::pageTurnTab, true);
        loop.advance(0.5);
        // The broken content is kept byte for byte beside the file. The save that follows writes
        // all 36 keys, as a first save does.
        EXPECT_EQ(test::readFile(folder.path() / "preferences.json.bad"), broken);
        EXPECT_EQ(saved().size(), 36u);
    }
}

TEST_F(PreferencesTest, APreferencesFileThatIsAFolderIsLeftAloneAndTheValuesStayInMemory) {
    fs::create_directories(file() / "inside");
    auto prefs = open();
    EXPECT_EQ(prefs->store(), Preferences::defaults());
    prefs->setInt(prefkey::candidatePageSize, 4);
    loop.advance(0.5);
    // The save fails without touching the folder, the new value stays readable in memory, and the
    // failure is logged under the prefix checked below.
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    EXPECT_EQ(prefs->intForKey(prefkey::candidatePageSize), 4);
    auto messages = test::logMessages(folder.path());
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.rfind("Preferences: cannot save preferences.json (", 0) == 0;
    }));
}

TEST_F(PreferencesTest, FuzzyConfigListsTheFlagsInOrderEvenWithoutEnabled) {
    auto prefs = open();
    // zh, ch and sh are merged in abbreviations unless the user says otherwise.
    EXPECT_EQ(prefs->fuzzyConfigCSV(), "jianpin_merge_zh_ch_sh");
    // Clearing the one flag that is on by default leaves an empty string.
    prefs->setBool(prefkey::jianpinMergeZhChSh, false);
    EXPECT_EQ(prefs->fuzzyConfigCSV(), "");
    prefs->setBool(prefkey::jianpinMergeZhChSh, true);
    prefs->setBool(prefkey::fuzzyAn_Ang, true);
    prefs->setBool(prefkey::fuzzyZ_ZH, true);
    // The order follows a fixed list, not the order of setting: z_zh was set after an_ang yet
    // comes first.
    EXPECT_EQ(prefs->fuzzyConfigCSV(), "z_zh,an_ang,jianpin_merge_zh_ch_sh");
    for (auto key :
         {prefkey::fuzzyPinyinEnabled, prefkey::fuzzyC_CH, prefkey::fuzzyS_SH, prefkey::fuzzyN_L,
          prefkey::fuzzyF_H, prefkey::fuzzyEn_Eng, prefkey::fuzzyIn_Ing}) {
        prefs->setBool(key, true);
    }
    // enabled always leads and jianpin_merge_zh_ch_sh ends the list.
    EXPECT_EQ(prefs->fuzzyConfigCSV(),
              "enabled,z_zh,c_ch,s_sh,n_l,f_h,an_ang,en_eng,in_ing,jianpin_merge_zh_ch_sh");
}

TEST_F(PreferencesTest, UntrustedApplicationsAreSavedWithoutANotification) {
    auto prefs = open();
    int notifications = 0;
    Subscription sub = center.observe("tavo.preferencesChanged", [&] { ++notifications; });
    prefs->addImkUntrustedBundleID("com.example.editor");
    prefs->addImkUntrustedBundleID("Code");
    loop.advance(0.5);
    // No notification was posted, yet the save was still scheduled and has fired.
    EXPECT_EQ(notifications, 0);
    // Written sorted by byte value, so "Code" comes before "com.example.editor" because uppercase
    // letters sort first.
    EXPECT_EQ(saved().at("tavo.imkUntrustedBundleIDs"),
              json::parse(R"(["Code","com.example.editor"])"));
    prefs->clearImkUntrustedBundleIDs();
    EXPECT_TRUE(prefs->imkUntrustedBundleIDs().empty());
}

TEST_F(PreferencesTest, TheSourceDatabaseIsForgottenOnceItCannotBeResolved) {
    auto prefs = open();
    fs::path db = folder.path() / "project.db";
    test::writeFile(db, "x");
    prefs->setSourceDbURL(db);
    EXPECT_EQ(prefs->sourceDbURL(), db);
    fs::remove(db);
    // Once the file is gone, sourceDbURL returns nullopt and also removes the bookmark key from
    // the store.
    EXPECT_EQ(prefs->sourceDbURL(), std::nullopt);
    EXPECT_FALSE(prefs->store().contains("tavo.sourceDbBookmark"));
    prefs->setString(prefkey::sourceDbBookmark, "not base 64!");
    // A bookmark string that cannot be resolved gives nullopt as well, and is not written by the
    // next save.
    EXPECT_EQ(prefs->sourceDbURL(), std::nullopt);
    loop.advance(0.5);
    EXPECT_FALSE(saved().contains("tavo.sourceDbBookmark"));
}

TEST_F(PreferencesTest, EnglishModeIsNeverSaved) {
    auto prefs = open();
    prefs->setEnglishMode(true);
    prefs->setBool(prefkey::pageTurnTab, true);
    loop.advance(0.5);
    // Reopening reads the saved file: englishMode comes back false while pageTurnTab, from the
    // same write, comes back true.
    auto reopened = open();
    EXPECT_FALSE(reopened->englishMode());
    EXPECT_TRUE(reopened->boolForKey(prefkey::pageTurnTab));
}

TEST_F(PreferencesTest, APendingSaveDiesWithThePreferences) {
    auto prefs = open();
    prefs->setBool(prefkey::pageTurnTab, true);
    // Destroying the Preferences cancels its pending timer, so a full second later there is no
    // file and the loop holds no timers.
    prefs.reset();
    loop.advance(1);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace tavo::fe
