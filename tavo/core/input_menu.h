#pragma once
// The input method's menu, as the desktop shows it beside the input mode: the Chinese shown
// (simplified or a traditional standard), preferences, the about panel, the log folder and the
// uninstaller.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/chinese_converter.h"

namespace tavo::fe {

class Alerts;

enum class MenuAction {
    none,
    nextChineseVariant,
    showPreferencesWindow,
    showAboutPanel,
    openLogFolder,
    uninstallTavo
};

struct MenuItem {
    std::string title;  // empty for a separator
    std::string keyEquivalent;
    MenuAction action = MenuAction::none;
    bool isSeparator() const { return action == MenuAction::none; }
};

// Main thread only.
class InputMenu {
  public:
    // What the items do. An absent action (or alerts) makes its item do nothing.
    struct Actions {
        Alerts* alerts = nullptr;
        // The per-user folder, opened by the log folder item.
        std::optional<std::filesystem::path> logFolder;
        // The application's short version; "0.1.0" when empty.
        std::string version;
        std::function<void()> showPreferencesWindow;
        // Shows the folder in the user's file manager; false when nothing could (no file manager
        // installed), which the log folder item then tells the user, with the folder's path.
        std::function<bool(const std::filesystem::path&)> openFolder;
        std::function<void()> uninstall;
        // The Chinese shown and its setter; the switching item is there only with both.
        std::function<ChineseVariant()> chineseVariant;
        std::function<void(ChineseVariant)> setChineseVariant;
    };

    explicit InputMenu(Actions actions) : actions_(std::move(actions)) {}

    // In the order shown. The variant item names the variant in use; choosing it moves on to the
    // next (simplified, traditional, Taiwan, Hong Kong, then simplified again).
    std::vector<MenuItem> items() const;
    void perform(MenuAction action) const;
    // The about panel's informative text.
    std::string aboutText() const;

  private:
    Actions actions_;
};

}  // namespace tavo::fe
