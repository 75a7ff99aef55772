/*
 * Builds the menu's item list from the actions it was given and carries out a chosen item by
 * calling the matching action, doing nothing when that action is absent. The variant item is
 * listed only when both the getter and the setter exist, and perform checks the same pair again
 * before using them. Separators are default MenuItems, whose action is none.
 */
#include "core/input_menu.h"

#include "platform/alerts.h"

namespace tavo::fe {

namespace {

// The title shown after the output label. The final return covers a value outside the enumerators,
// which falls back to the simplified title.
std::string variantTitle(ChineseVariant variant) {
    switch (variant) {
        case ChineseVariant::simplified:
            return "简体中文";
        case ChineseVariant::traditional:
            return "繁體中文";
        case ChineseVariant::taiwan:
            return "繁體中文（臺灣）";
        case ChineseVariant::hongkong:
            return "繁體中文（香港）";
    }
    return "简体中文";
}

// Steps simplified, traditional, Taiwan, Hong Kong, then simplified again. Hong Kong and any value
// outside the enumerators both land on simplified.
ChineseVariant nextVariant(ChineseVariant variant) {
    switch (variant) {
        case ChineseVariant::simplified:
            return ChineseVariant::traditional;
        case ChineseVariant::traditional:
            return ChineseVariant::taiwan;
        case ChineseVariant::taiwan:
            return ChineseVariant::hongkong;
        case ChineseVariant::hongkong:
            break;
    }
    return ChineseVariant::simplified;
}

}  // namespace

std::vector<MenuItem> InputMenu::items() const {
    std::vector<MenuItem> items;
    if (actions_.chineseVariant && actions_.setChineseVariant) {
        // The title reads the current variant each time items() runs, so a rebuilt menu names the
        // variant chosen since the last build.
        items.push_back({"输出：" + variantTitle(actions_.chineseVariant()), "",
                         MenuAction::nextChineseVariant});
        items.push_back({});
    }
    std::vector<MenuItem> fixed = {
        {"tavo 偏好设置…", ",", MenuAction::showPreferencesWindow},
        {"关于 tavo", "", MenuAction::showAboutPanel},
        {},
        {"打开日志文件夹", "", MenuAction::openLogFolder},
        {},
        {"卸载 tavo…", "", MenuAction::uninstallTavo},
    };
    items.insert(items.end(), fixed.begin(), fixed.end());
    return items;
}

std::string InputMenu::aboutText() const {
    std::string version = actions_.version.empty() ? "0.1.0" : actions_.version;
    return "极简 Linux 拼音输入法\n\n版本 " + version + "\n\n引擎 tavocore (C++20)，前端 C++20";
}

void InputMenu::perform(MenuAction action) const {
    switch (action) {
        case MenuAction::nextChineseVariant:
            if (actions_.chineseVariant && actions_.setChineseVariant) {
                actions_.setChineseVariant(nextVariant(actions_.chineseVariant()));
            }
            break;
        case MenuAction::showPreferencesWindow:
            if (actions_.showPreferencesWindow) actions_.showPreferencesWindow();
            break;
        case MenuAction::showAboutPanel:
            if (actions_.alerts != nullptr) {
                actions_.alerts->run(Alert{AlertStyle::informational, "tavo", aboutText(), {"好"}});
            }
            break;
        case MenuAction::openLogFolder:
            // The && chain stops before calling openFolder when there is no opener or no folder.
            // The warning appears only when the opener reports failure and alerts are present.
            if (actions_.openFolder && actions_.logFolder &&
                !actions_.openFolder(*actions_.logFolder) && actions_.alerts != nullptr) {
                actions_.alerts->run(
                    Alert{AlertStyle::warning,
                          "无法打开日志文件夹",
                          "没有找到能打开文件夹的程序（文件管理器）。日志文件夹在：\n" +
                              actions_.logFolder->string(),
                          {"好"}});
            }
            break;
        case MenuAction::uninstallTavo:
            if (actions_.uninstall) actions_.uninstall();
            break;
        case MenuAction::none:
            break;
    }
}

}  // namespace tavo::fe
