/*
 * Tests InputMenu: its item titles, the shortcut on the first item and the About text, then that
 * perform dispatches each item's action to the callbacks in InputMenu::Actions. Each test builds a
 * menu from an Actions value, calls perform on every item's action, and checks what the callbacks
 * recorded and what FakeAlerts collected.
 */
#include "core/input_menu.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_platform.h"

namespace tavo::fe {
namespace {

TEST(InputMenu, TheMenuListsItsItemsAndTheAboutPanelShowsTheVersion) {
    const InputMenu menu({});
    std::vector<std::string> titles;
    for (const MenuItem& item : menu.items()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"tavo 偏好设置…", "关于 tavo", "", "打开日志文件夹",
                                                "", "卸载 tavo…"}));
    EXPECT_EQ(menu.items()[0].keyEquivalent, ",");
    // With an empty Actions, the About text still carries version 0.1.0.
    EXPECT_TRUE(menu.aboutText().starts_with("极简 Linux 拼音输入法\n\n版本 0.1.0\n\n"));
    InputMenu::Actions versioned;
    versioned.version = "2.1";
    EXPECT_NE(InputMenu(versioned).aboutText().find("版本 2.1\n"), std::string::npos);
}

TEST(InputMenu, EachItemRunsItsActionAndAMissingActionDoesNothing) {
    FakeAlerts alerts;
    std::vector<std::string> ran;
    const InputMenu menu({
        .alerts = &alerts,
        .logFolder = std::filesystem::path("/tmp/tavo-logs"),
        .version = "",
        .showPreferencesWindow = [&] { ran.push_back("preferences"); },
        .openFolder =
            [&](const std::filesystem::path& p) {
                ran.push_back("open " + p.string());
                return true;
            },
        .uninstall = [&] { ran.push_back("uninstall"); },
        .chineseVariant = {},
        .setChineseVariant = {},
    });
    // The About item raises an alert instead of calling a callback, so only three entries reach
    // `ran`; the items with empty titles add nothing.
    for (const MenuItem& item : menu.items()) menu.perform(item.action);
    EXPECT_EQ(ran, (std::vector<std::string>{"preferences", "open /tmp/tavo-logs", "uninstall"}));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "tavo");
    EXPECT_EQ(alerts.shown[0].informativeText, menu.aboutText());
    EXPECT_EQ(alerts.shown[0].buttons, std::vector<std::string>{"好"});

    // Nothing wired: every item is harmless.
    const InputMenu bare({});
    // No alerts and no callbacks at all: this loop only has to finish without crashing.
    for (const MenuItem& item : bare.items()) bare.perform(item.action);
    // No folder to open even with an opener.
    InputMenu::Actions noFolder;
    noFolder.openFolder = [&](const std::filesystem::path&) {
        ran.push_back("x");
        return true;
    };
    // An opener is set but logFolder is not, so the opener is never called.
    InputMenu(noFolder).perform(MenuAction::openLogFolder);
    // Still three: the opener's "x" was never pushed.
    EXPECT_EQ(ran.size(), 3u);
}

// Where no file manager is installed the folder cannot be shown: the user is told so, and where
// the logs are.
TEST(InputMenu, ALogFolderThatCannotBeOpenedIsSaid) {
    FakeAlerts alerts;
    InputMenu::Actions actions;
    actions.alerts = &alerts;
    actions.logFolder = std::filesystem::path("/home/u/.local/state/tavo");
    actions.openFolder = [](const std::filesystem::path&) { return false; };
    // The opener returns false, so the menu raises a warning alert whose text names the log
    // folder.
    InputMenu(actions).perform(MenuAction::openLogFolder);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts.shown[0].message, "无法打开日志文件夹");
    EXPECT_NE(alerts.shown[0].informativeText.find("/home/u/.local/state/tavo"), std::string::npos)
        << alerts.shown[0].informativeText;
}

}  // namespace
}  // namespace tavo::fe
