// The preferences window and the dictionary manager as widgets: titles and texts with all their
// glyphs, controls that write through the models, and screenshots.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "core/input_menu.h"
#include "qt/dictionary_manager_window.h"
#include "qt/preferences_window.h"
#include "qt/qt_dialogs.h"
#include "tests/qt/qt_test_support.h"
#include "tests/windows_test_support.h"

namespace tavo::fe {
namespace {

using test::expectAllGlyphs;
using test::saveScreenshot;
using test::visibleTexts;

// The base fixture provides the preferences, engines, logger, notification center, detector,
// alerts and panels. `SetUp` builds the model on top of them and the window on top of the model,
// and the window's callback only counts how often the dictionary manager was asked for.
class PreferencesWindowTest : public test::WindowServicesTest {
  protected:
    void SetUp() override {
        WindowServicesTest::SetUp();
        model = std::make_unique<PreferencesWindowModel>(*prefs, *engines, *logger, center,
                                                         &detector, alerts, panels);
        owned = std::make_unique<PreferencesWindow>(*model, [this] { ++dictionaryManagerOpened; });
    }
    void TearDown() override {
        // Teardown runs in the reverse order of construction: the window goes first, then the
        // model, then the base fixture's services, which the model was built from.
        owned.reset();
        model.reset();
        WindowServicesTest::TearDown();
    }
    std::unique_ptr<PreferencesWindowModel> model;
    std::unique_ptr<PreferencesWindow> owned;
    int dictionaryManagerOpened = 0;
};

TEST_F(PreferencesWindowTest, ShowsEveryTextAndWritesEachControlsKey) {
    PreferencesWindow& window = *owned;
    EXPECT_EQ(window.windowTitle(), "tavo 偏好设置");
    EXPECT_EQ(window.size(), QSize(520, 680));
    QStringList texts = visibleTexts(&window);
    // The last expected text keeps its two leading spaces, because `visibleTexts` never trims the
    // texts it keeps.
    for (const char* t :
         {"通用", "候选", "词库", "输入习惯", "外观", "中英文切换", "模糊拼音", "简拼", "候选翻页",
          "用户词库", "高级", "重置光标检测…", "  键盘误触纠错（相邻键/漏键等机械性误触）"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    }
    expectAllGlyphs(&window);

    QCheckBox* punctuation = window.checkbox(prefkey::chinesePunctuation);
    ASSERT_NE(punctuation, nullptr);
    bool before = prefs->boolForKey(prefkey::chinesePunctuation);
    // A click on the checkbox writes straight through to the preferences and flips the stored
    // value.
    punctuation->click();
    EXPECT_EQ(prefs->boolForKey(prefkey::chinesePunctuation), !before);

    QSlider* solidify = window.slider(prefkey::autoSolidifyThreshold);
    // At 0 the value label reads "禁用", and 0 is what gets stored.
    solidify->setValue(0);
    EXPECT_EQ(window.valueLabel(prefkey::autoSolidifyThreshold)->text(), "禁用");
    EXPECT_EQ(prefs->intForKey(prefkey::autoSolidifyThreshold), 0);
    QSlider* interval = window.slider(prefkey::shiftDoubleClickInterval);
    interval->setValue(730);  // between ticks: moves to the nearest
    EXPECT_EQ(interval->value(), 700);
    EXPECT_EQ(window.valueLabel(prefkey::shiftDoubleClickInterval)->text(), "700 ms");

    // Shift mode "双击" enables the interval; "关闭" disables it.
    window.segments(prefkey::shiftToggleMode)->button(0)->click();
    EXPECT_FALSE(interval->isEnabled());
    window.segments(prefkey::shiftToggleMode)->button(2)->click();
    EXPECT_TRUE(interval->isEnabled());
    EXPECT_EQ(prefs->stringForKey(prefkey::shiftToggleMode), "double");

    // The fuzzy master enables its eight pairs; the zh/ch/sh merge stays enabled.
    QCheckBox* master = window.checkbox(prefkey::fuzzyPinyinEnabled);
    // The master is turned off first, whatever its default, so the checks that follow start from a
    // known state.
    if (master->isChecked()) master->click();
    EXPECT_FALSE(window.checkbox(prefkey::fuzzyAn_Ang)->isEnabled());
    // The zh/ch/sh merge option does not follow the fuzzy master.
    EXPECT_TRUE(window.checkbox(prefkey::jianpinMergeZhChSh)->isEnabled());
    master->click();
    EXPECT_TRUE(window.checkbox(prefkey::fuzzyAn_Ang)->isEnabled());

    // Button 2 of each segmented control writes the third choice: "dark" for the appearance and
    // "taiwan" for the output.
    window.segments(prefkey::appearance)->button(2)->click();
    EXPECT_EQ(prefs->stringForKey(prefkey::appearance), "dark");
    window.segments(prefkey::chineseOutput)->button(2)->click();
    EXPECT_EQ(prefs->stringForKey(prefkey::chineseOutput), "taiwan");

    auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    const char* names[] = {"preferences-general", "preferences-candidate",
                           "preferences-dictionary"};
    for (int i = 0; i < tabs->count(); ++i) {
        // Each tab is made current before its screenshot, so each image shows a different page.
        tabs->setCurrentIndex(i);
        saveScreenshot(&window, names[i]);
    }
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        // Buttons are found by their visible text, and only that one is clicked, so the counter
        // must reach exactly 1.
        if (b->text() == "打开词库管理工具…") b->click();
    }
    EXPECT_EQ(dictionaryManagerOpened, 1);
}

class DictionaryManagerWindowTest : public test::WindowServicesTest {
  protected:
    void SetUp() override {
        WindowServicesTest::SetUp();
        // Four user words with their use counts, which make up the list the window shows first.
        for (auto [text, pinyin, count] : {std::tuple{"你好", "ni hao", 12},
                                           {"世界", "shi jie", 7},
                                           {"输入法", "shu ru fa", 30},
                                           {"词库", "ci ku", 3}}) {
            tavo_engine_update_user_word(engine(), text, pinyin, count);
        }
        // Three words added to the system dictionary, which appear only in the system scope.
        for (auto [text, pinyin, freq] : {std::tuple{"中国", "zhong guo", 900},
                                          {"中文", "zhong wen", 850},
                                          {"拼音", "pin yin", 600}}) {
            tavo_engine_add_tavodict_word(engine(), text, pinyin, freq);
        }
    }
};

TEST_F(DictionaryManagerWindowTest, ListsSearchesAndEditsThroughTheModel) {
    DictionaryManagerModel model(*engines, *prefs, *logger, center, alerts, panels, dialogs);
    DictionaryManagerWindow window(model);
    window.show();
    EXPECT_EQ(window.windowTitle(), "tavo 词库管理");
    // The window opens on the user words: 4 rows.
    EXPECT_EQ(window.table()->model()->rowCount(), 4);
    EXPECT_EQ(window.statusLabel()->text(), "共 4 条，筛选 4 条 · 第 1/1 页 · 本页 4 条");
    EXPECT_EQ(window.pageLabel()->text(), "第 1/1 页");
    expectAllGlyphs(&window);
    saveScreenshot(&window, "dictionary-manager-user");

    // Typing "SHI" leaves only 世界, whose pinyin is "shi jie", so the search ignores case.
    QTest::keyClicks(window.searchField(), "SHI");
    EXPECT_EQ(window.table()->model()->rowCount(), 1);
    EXPECT_EQ(window.table()->model()->index(0, 0).data().toString(), "世界");

    // Editing the selected row goes through the word dialog.
    window.table()->selectRow(0);
    // The fake dialog's answer is queued before the click. The edit applies it, and column 2 then
    // shows the new count, 40.
    dialogs.answers.push_back(std::array<std::string, 3>{"世界", "shi jie", "40"});
    window.button("编辑")->click();
    EXPECT_EQ(window.table()->model()->index(0, 2).data().toString(), "40");

    // Switching to scope 1 clears the search, shows four columns, shows the import button and
    // hides the single-character cleanup.
    window.scopeControl()->button(1)->click();
    EXPECT_EQ(window.searchField()->text(), "");
    EXPECT_EQ(window.table()->model()->columnCount(), 4);
    EXPECT_TRUE(window.button("从项目文件导入…")->isVisibleTo(&window));
    EXPECT_FALSE(window.button("清理单字")->isVisibleTo(&window));
    expectAllGlyphs(&window);
    saveScreenshot(&window, "dictionary-manager-system");

    // Closing keeps the frame for the next window.
    window.close();
    // Closing the window stores its frame in the model.
    EXPECT_TRUE(model.savedWindowFrame().has_value());
}

TEST_F(DictionaryManagerWindowTest, TheWordDialogReturnsWhatWasTypedOrNothing) {
    // `run` blocks in a modal loop, so each answer is queued with a zero-delay timer that fires
    // inside that loop and works on the active modal dialog.
    QtWordDialogs qtDialogs;
    WordDialogRequest request{"添加用户词", "新增一条用户词。",          320,
                              120,          {"词语:", "拼音:", "频率:"}, {"", "", "1"}};
    auto answer = [](bool save) {
        QTimer::singleShot(0, [save] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            expectAllGlyphs(dialog);
            // Only the first two fields are typed into; the third keeps its initial "1", which is
            // why the saved answer ends with "1".
            dialog->findChild<QLineEdit*>("field0")->setText("键盘");
            dialog->findChild<QLineEdit*>("field1")->setText("jian pan");
            if (save) saveScreenshot(dialog, "word-dialog");
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->text() == (save ? "保存" : "取消")) b->click();
            }
        });
    };
    answer(true);
    auto saved = qtDialogs.run(request);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, (std::array<std::string, 3>{"键盘", "jian pan", "1"}));
    answer(false);
    // Cancelling gives an empty optional.
    EXPECT_FALSE(qtDialogs.run(request).has_value());
}

TEST_F(DictionaryManagerWindowTest, AlertsAnswerWithTheIndexOfThePressedButton) {
    QtAlerts qtAlerts;
    // Pressing button 0 and then button 2 checks that the result is the pressed button's index,
    // not just its first or last position.
    for (int pressed : {0, 2}) {
        QTimer::singleShot(0, [pressed] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            const char* titles[] = {"合并", "覆盖", "取消"};
            for (QPushButton* b : box->findChildren<QPushButton*>()) {
                if (b->text() == titles[pressed]) b->click();
            }
        });
        EXPECT_EQ(qtAlerts.run({AlertStyle::informational,
                                "导入系统词库",
                                "合并或覆盖",
                                {"合并", "覆盖", "取消"}}),
                  pressed);
    }
}

// Every text the windows, their alerts and the input method's menu show says what things are
// called on Linux.
TEST_F(DictionaryManagerWindowTest, NoTextNamesAnotherOperatingSystem) {
    QStringList texts;
    const auto collect = [&texts](QWidget* root) {
        texts << visibleTexts(root);
        // Tooltips are collected as well, since `visibleTexts` does not include them.
        for (QWidget* w : root->findChildren<QWidget*>()) texts << w->toolTip();
    };
    DictionaryManagerModel dictionaryModel(*engines, *prefs, *logger, center, alerts, panels,
                                           dialogs);
    DictionaryManagerWindow dictionary(dictionaryModel);
    collect(&dictionary);
    // The system scope shows other buttons, so its texts are gathered a second time.
    dictionary.scopeControl()->button(1)->click();
    collect(&dictionary);
    PreferencesWindowModel preferencesModel(*prefs, *engines, *logger, center, nullptr, alerts,
                                            panels);
    PreferencesWindow preferences(preferencesModel, [] {});
    collect(&preferences);
    alerts.answers.push_back(1);  // cancel the reset, after reading its alert
    // The reset's confirmation alert is recorded in `alerts.shown`, whose texts are read below.
    preferencesModel.resetCursorDetection();
    for (const Alert& alert : alerts.shown) {
        texts << QString::fromStdString(alert.message)
              << QString::fromStdString(alert.informativeText);
    }
    // The input method's menu is built with empty arguments; its item titles and about text are
    // checked as well.
    const InputMenu menu({});
    for (const MenuItem& item : menu.items()) texts << QString::fromStdString(item.title);
    texts << QString::fromStdString(menu.aboutText());

    const QRegularExpression foreign(
        R"(\b(macOS|Mac|OS X|IMK|AX|TIS|NLEmbedding|AppKit|Cocoa|Carbon|Finder|Dock)\b|tavocore/)");
    // More than 50 texts must have been gathered; otherwise the loop below could pass without
    // checking anything.
    EXPECT_GT(texts.size(), 50);
    for (const QString& text : texts) {
        EXPECT_FALSE(foreign.match(text).hasMatch()) << text.toStdString();
    }
}

}  // namespace
}  // namespace tavo::fe
