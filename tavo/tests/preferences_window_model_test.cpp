// The preferences window's decisions without a window: initial values, enabling rules, the keys
// each control writes, and the export, import and reset actions.
#include "core/preferences_window_model.h"

#include "tests/windows_test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// The base provides prefs, engines, logger, center, detector, paths, files, loop, alerts and
// panels. Alerts and panels record what was shown or requested and hand out answers queued by the
// test.
class PreferencesWindowModelTest : public test::WindowServicesTest {
  protected:
    PreferencesWindowModel model() {
        // A new model per call, built over whatever services the fixture currently holds.
        return PreferencesWindowModel(*prefs, *engines, *logger, center, &detector, alerts, panels);
    }
    // Starts the services again over a preferences file holding only `stored`, as a hand-edited
    // file would.
    void restartWith(const nlohmann::json& stored) {
        // Engines are torn down before the Preferences they were built over and rebuilt after it,
        // the reverse of construction order.
        engines.reset();
        prefs.reset();
        // The old Preferences is already gone, and its pending save went with it, so nothing
        // overwrites this file.
        writeFile(*paths.folder / "preferences.json", stored.dump());
        prefs = std::make_unique<Preferences>(loop, center, paths.folder, logger.get());
        engines = std::make_unique<EngineManager>(*prefs, center, *logger, paths, nullptr);
        engines->earlySetup();
    }
    void store(std::string_view key, nlohmann::json value) {
        // A file with a single key, so every other key reads its default.
        restartWith({{std::string(key), std::move(value)}});
    }
};

TEST_F(PreferencesWindowModelTest, StoredValuesOutsideTheControlsRangesAreShownClamped) {
    struct Case {
        std::string_view key;
        nlohmann::json stored;
        int (PreferencesWindowModel::*read)() const;
        int shown;
    };
    // Page size 0 and 12 show 9, and threshold 7 and -2 show 5 and 0. Interval 0 shows the default
    // 400, while 150 and 5000 show 200 and 1000. Unknown strings and a non-string give segment 0,
    // except indicator size "huge", which shows 1.
    const Case cases[] = {
        {prefkey::candidatePageSize, 0, &PreferencesWindowModel::pageSize, 9},
        {prefkey::candidatePageSize, 12, &PreferencesWindowModel::pageSize, 9},
        {prefkey::candidatePageSize, 5, &PreferencesWindowModel::pageSize, 5},
        {prefkey::autoSolidifyThreshold, 7, &PreferencesWindowModel::autoSolidify, 5},
        {prefkey::autoSolidifyThreshold, -2, &PreferencesWindowModel::autoSolidify, 0},
        {prefkey::shiftDoubleClickInterval, 0, &PreferencesWindowModel::shiftInterval, 400},
        {prefkey::shiftDoubleClickInterval, 150, &PreferencesWindowModel::shiftInterval, 200},
        {prefkey::shiftDoubleClickInterval, 5000, &PreferencesWindowModel::shiftInterval, 1000},
        {prefkey::maxCorrections, 15, &PreferencesWindowModel::maxCorrections, 15},
        {prefkey::maxCorrections, 0, &PreferencesWindowModel::maxCorrections, 0},
        {prefkey::appearance, "dark", &PreferencesWindowModel::appearanceSegment, 2},
        {prefkey::appearance, "sepia", &PreferencesWindowModel::appearanceSegment, 0},
        {prefkey::modeIndicatorSize, "large", &PreferencesWindowModel::indicatorSizeSegment, 2},
        {prefkey::modeIndicatorSize, "huge", &PreferencesWindowModel::indicatorSizeSegment, 1},
        {prefkey::modeIndicatorPosition, "bottomLeft",
         &PreferencesWindowModel::indicatorPositionSegment, 3},
        {prefkey::modeIndicatorPosition, 7, &PreferencesWindowModel::indicatorPositionSegment, 0},
        {prefkey::chineseOutput, "taiwan", &PreferencesWindowModel::chineseOutputSegment, 2},
        {prefkey::chineseOutput, "klingon", &PreferencesWindowModel::chineseOutputSegment, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
        // Each case restarts the services over a fresh one-key file, so no case sees another's
        // value.
        store(c.key, c.stored);
        PreferencesWindowModel m = model();
        // Calls the accessor named by the member pointer in the case.
        EXPECT_EQ((m.*c.read)(), c.shown);
    }
    // Threshold 0 is shown as a word rather than a number, other thresholds as digits, and
    // intervals with a millisecond suffix.
    EXPECT_EQ(PreferencesWindowModel::solidifyText(0), "禁用");
    EXPECT_EQ(PreferencesWindowModel::solidifyText(3), "3");
    EXPECT_EQ(PreferencesWindowModel::intervalText(400), "400 ms");

    // With the key absent the maximum shows 5, not the store's 0.
    restartWith({{"tavo.chinesePunctuation", true}});
    EXPECT_EQ(model().maxCorrections(), 5);
}

TEST_F(PreferencesWindowModelTest, ShiftModeFallsBackToTheOldSwitchAndControlsTheInterval) {
    // The unknown mode "sometimes" falls back to the old shiftToggleEnabled switch. Its false
    // gives segment 0 and a disabled interval control.
    restartWith({{"tavo.shiftToggleMode", "sometimes"}, {"tavo.shiftToggleEnabled", false}});
    PreferencesWindowModel m = model();
    EXPECT_EQ(m.shiftModeSegment(), 0);
    EXPECT_FALSE(m.shiftIntervalEnabled());
    // Segment 2 writes "double", and the interval control then becomes enabled.
    m.shiftToggleModeChanged(2);
    EXPECT_EQ(prefs->stringForKey(prefkey::shiftToggleMode), "double");
    EXPECT_TRUE(m.shiftIntervalEnabled());

    // Here the mode key is absent rather than unknown, and the old switch false is not used: the
    // segment is 1, not 0.
    restartWith({{"tavo.shiftToggleEnabled", false}});
    EXPECT_EQ(model().shiftModeSegment(), 1);  // the default "single"
}

TEST_F(PreferencesWindowModelTest, MasterSwitchesEnableTheirDetailsWithoutChangingThem) {
    PreferencesWindowModel m = model();
    // From the asserts below, tag 2001 is the fuzzy master switch and tag 2003 is the c/ch pair.
    m.fuzzyCheckboxChanged(2001, false);
    m.fuzzyCheckboxChanged(2003, true);
    EXPECT_FALSE(m.fuzzyPairsEnabled());
    // Turning the master on enables the pair controls but sets no pair. c/ch keeps the value
    // written while it was disabled, and z/zh stays false.
    m.fuzzyCheckboxChanged(2001, true);
    EXPECT_TRUE(m.fuzzyPairsEnabled());
    EXPECT_TRUE(prefs->boolForKey(prefkey::fuzzyC_CH));
    EXPECT_FALSE(prefs->boolForKey(prefkey::fuzzyZ_ZH));

    // With keyboard correction on but smart correction off, the detail controls are disabled, and
    // the keyboard key is still written.
    m.checkboxChanged(prefsui::keyboardCorrection.key, true);
    m.checkboxChanged(prefsui::smartCorrection.key, false);
    EXPECT_FALSE(m.correctionDetailEnabled());
    EXPECT_TRUE(prefs->boolForKey(prefkey::keyboardCorrectionEnabled));
}

TEST_F(PreferencesWindowModelTest, EachControlWritesItsKeyAndUnknownSendersWriteNothing) {
    PreferencesWindowModel m = model();
    // The returned counter grows by one on each post of that notification name.
    int* changes = countPosts(std::string(Preferences::changedNotification));
    // Tags 2010 and 2009 map to jianpinMergeZhChSh and fuzzyIn_Ing, and page-turn index 4 maps to
    // pageTurnTab.
    m.fuzzyCheckboxChanged(2010, true);
    EXPECT_TRUE(prefs->boolForKey(prefkey::jianpinMergeZhChSh));
    m.fuzzyCheckboxChanged(2009, true);
    EXPECT_TRUE(prefs->boolForKey(prefkey::fuzzyIn_Ing));
    m.pageTurnCheckboxChanged(4, false);
    EXPECT_FALSE(prefs->boolForKey(prefkey::pageTurnTab));
    m.sliderChanged(prefkey::candidatePageSize, 7);
    EXPECT_EQ(prefs->intForKey(prefkey::candidatePageSize), 7);
    // Segments map as appearance 1 to light, indicator size 0 to small, position 4 to bottomRight
    // and output 3 to hongkong.
    m.appearanceChanged(1);
    m.modeIndicatorSizeChanged(0);
    m.modeIndicatorPositionChanged(4);
    EXPECT_EQ(prefs->stringForKey(prefkey::appearance), "light");
    EXPECT_EQ(prefs->stringForKey(prefkey::modeIndicatorSize), "small");
    EXPECT_EQ(prefs->stringForKey(prefkey::modeIndicatorPosition), "bottomRight");
    m.chineseOutputChanged(3);
    EXPECT_EQ(prefs->stringForKey(prefkey::chineseOutput), "hongkong");
    // Eight setter calls above, eight notifications: one per write.
    EXPECT_EQ(*changes, 8);

    nlohmann::json before = prefs->store();
    // Tags and segments outside each control's mapping, and -1, leave the store identical and post
    // nothing.
    m.fuzzyCheckboxChanged(2011, true);
    m.pageTurnCheckboxChanged(5, true);
    m.appearanceChanged(3);
    m.shiftToggleModeChanged(-1);
    m.modeIndicatorSizeChanged(3);
    m.modeIndicatorPositionChanged(5);
    m.chineseOutputChanged(4);
    EXPECT_EQ(prefs->store(), before);
    EXPECT_EQ(*changes, 8);
}

TEST_F(PreferencesWindowModelTest, ImportMergesAfterTheBackupAndSaysHowMany) {
    fs::path file = files.path() / "words.tsv";
    writeFile(file, "你好\tni hao\t3\n世界\tshi jie\t2\n测试词\tce shi ci\t1\n");
    int* posted = countPosts(std::string(Preferences::userDictChangedNotification));
    // The next open panel answers with this file.
    panels.openAnswers.push_back(file);
    // The model backs the database up to its .bak copy before merging, posts the user-dictionary
    // notification once, and reports the merged count: 3 for three lines.
    model().importUserDict();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "导入成功");
    EXPECT_EQ(alerts.shown[0].informativeText, "已合并 3 条用户词。");
    EXPECT_EQ(*posted, 1);
    EXPECT_TRUE(fs::exists(dbPath().string() + ".bak"));
    EXPECT_NE(userDict().find("世界\tshi jie"), std::string::npos);
    EXPECT_EQ(panels.openRequests[0].title, "导入用户词库");
}

TEST_F(PreferencesWindowModelTest, BadImportFilesAreRefusedAndChangeNothing) {
    // No queued answer, so the panel counts as cancelled: no alert and no backup.
    model().importUserDict();  // cancelled panel
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(fs::exists(dbPath().string() + ".bak"));

    struct Case {
        const char* name;
        std::string content;
        std::string message;
        std::string informativeStart;
    };
    // Binary bytes and a Latin-1 byte fail before parsing, with text that begins at the file's
    // name. Text without tabs fails at parsing.
    const Case cases[] = {
        {"binary.tsv",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\xff\xfe",
                     12),
         "导入失败", "文件 "},
        {"latin1.tsv", "caf\xe9\tcafe\t1\n", "导入失败", "文件 "},
        {"prose.txt", "just some words\nwithout any tab\n", "导入失败", "无法解析词库文件。"},
    };
    const std::string before = userDict();
    int* posted = countPosts(std::string(Preferences::userDictChangedNotification));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        writeFile(files.path() / c.name, c.content);
        panels.openAnswers.push_back(files.path() / c.name);
        model().importUserDict();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].message, c.message);
        EXPECT_EQ(alerts.shown[0].informativeText.rfind(c.informativeStart, 0), 0u)
            << alerts.shown[0].informativeText;
    }
    // No refused file changes the dictionary or posts a notification.
    EXPECT_EQ(userDict(), before);
    EXPECT_EQ(*posted, 0);

    // A file that does not exist is refused with the same title.
    panels.openAnswers.push_back(files.path() / "missing.tsv");
    alerts.shown.clear();
    model().importUserDict();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "导入失败");
}

TEST_F(PreferencesWindowModelTest, ExportWritesTheFileOrSaysWhyNot) {
    // Seeds one user word; the 4 appears as the third column of the exported line.
    tavo_engine_update_user_word(engine(), "你好", "ni hao", 4);
    fs::path target = files.path() / "out.tsv";
    panels.saveAnswers.push_back(target);
    model().exportUserDict();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(readFile(target), "你好\tni hao\t4\n");
    EXPECT_EQ(panels.saveRequests[0].suggestedName, "tavo_user_dict.tsv");

    // A target in a folder that cannot be written gives one failure alert with a non-empty reason
    // and leaves no file behind.
    fs::path blocked = test::unwritableFolder(user.path()) / "out.tsv";
    panels.saveAnswers.push_back(blocked);
    model().exportUserDict();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "导出失败");
    EXPECT_FALSE(alerts.shown[0].informativeText.empty());
    EXPECT_FALSE(fs::exists(blocked));
}

TEST_F(PreferencesWindowModelTest, WithoutAnEngineExportAndImportOnlySaySo) {
    // This EngineManager is never set up, so both actions stop at one alert each and request no
    // panel.
    EngineManager none(*prefs, center, *logger, paths, nullptr);
    PreferencesWindowModel m(*prefs, none, *logger, center, &detector, alerts, panels);
    m.exportUserDict();
    m.importUserDict();
    ASSERT_EQ(alerts.shown.size(), 2u);
    for (const Alert& a : alerts.shown) {
        EXPECT_EQ(a.message, "引擎未初始化");
        EXPECT_EQ(a.informativeText, "请稍后再试。");
    }
    EXPECT_TRUE(panels.openRequests.empty());
    EXPECT_TRUE(panels.saveRequests.empty());
}

TEST_F(PreferencesWindowModelTest, ResetForgetsUntrustedApplicationsOnlyWhenConfirmed) {
    prefs->addImkUntrustedBundleID("org.example.editor");
    detector.markClientCaretVerified("org.example.editor");
    int* changes = countPosts(std::string(Preferences::changedNotification));

    // Answer 1 is the second button, cancel, in the buttons list checked below; nothing is
    // cleared.
    alerts.answers.push_back(1);  // "取消"
    model().resetCursorDetection();
    EXPECT_EQ(prefs->imkUntrustedBundleIDs().size(), 1u);
    EXPECT_TRUE(detector.isClientCaretVerified("org.example.editor"));
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"重置", "取消"}));

    // Answer 0 confirms the reset. The untrusted list and the detector's verified mark are both
    // cleared without a preferences-changed notification, and the reset is logged.
    alerts.answers.push_back(0);
    model().resetCursorDetection();
    EXPECT_TRUE(prefs->imkUntrustedBundleIDs().empty());
    EXPECT_FALSE(detector.isClientCaretVerified("org.example.editor"));
    EXPECT_EQ(*changes, 0);
    EXPECT_TRUE(test::contains(log(), "[prefs] cursor detection reset by user"));
}

// The layout list ends with the user's file; its hint names the file's first problem.
TEST_F(PreferencesWindowModelTest, ShuangpinLayoutChoiceAndHint) {
    restartWith({{"tavo.shuangpinEnabled", true}, {"tavo.shuangpinLayout", "xiaohe"}});
    PreferencesWindowModel m = model();
    // Eight titles, the last of them for the user's own layout file.
    const std::vector<std::string> titles = PreferencesWindowModel::shuangpinLayoutTitles();
    ASSERT_EQ(titles.size(), 8u);
    EXPECT_EQ(titles[m.shuangpinLayoutIndex()], "小鹤双拼");
    EXPECT_TRUE(m.shuangpinLayoutEnabled());
    EXPECT_EQ(m.shuangpinHint(),
              "小鹤双拼: ch=i sh=u zh=v ang=h eng=g ing=k ong=s iang=l, 零声母 aa ai ah");

    // Index 1 writes "microsoft" and 99, out of range, leaves it. Index 7 selects "user".
    m.shuangpinLayoutChanged(1);
    EXPECT_EQ(prefs->stringForKey(prefkey::shuangpinLayout), "microsoft");
    m.shuangpinLayoutChanged(99);
    EXPECT_EQ(prefs->stringForKey(prefkey::shuangpinLayout), "microsoft");
    m.shuangpinLayoutChanged(7);
    EXPECT_EQ(prefs->stringForKey(prefkey::shuangpinLayout), "user");
    EXPECT_EQ(m.shuangpinLayoutIndex(), 7);
    // The hint is worked out on each call. Before the layout file exists it carries a read error.
    // Once a file maps zh and ch but not sh, it names the missing sh.
    EXPECT_NE(m.shuangpinHint().find("无法使用：cannot read "), std::string::npos);
    writeFile(*paths.folder / "shuangpin-layout.txt", "initial zh v\ninitial ch i\nzero o\n");
    EXPECT_NE(m.shuangpinHint().find("no key for the initial sh"), std::string::npos);
}

}  // namespace
}  // namespace tavo::fe
