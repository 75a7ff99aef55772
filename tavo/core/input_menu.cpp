#include "core/input_menu.h"

#include "platform/alerts.h"

namespace tavo::fe {

std::vector<MenuItem> InputMenu::items() const {
    return {
        {"tavo 偏好设置…", ",", MenuAction::showPreferencesWindow},
        {"关于 tavo", "", MenuAction::showAboutPanel},
        {},
        {"打开日志文件夹", "", MenuAction::openLogFolder},
        {},
        {"卸载 tavo…", "", MenuAction::uninstallTavo},
    };
}

std::string InputMenu::aboutText() const {
    std::string version = actions_.version.empty() ? "0.1.0" : actions_.version;
    return "极简 Linux 拼音输入法\n\n版本 " + version + "\n\n引擎 tavocore (C++20)，前端 C++20";
}

void InputMenu::perform(MenuAction action) const {
    switch (action) {
        case MenuAction::showPreferencesWindow:
            if (actions_.showPreferencesWindow) actions_.showPreferencesWindow();
            break;
        case MenuAction::showAboutPanel:
            if (actions_.alerts != nullptr) {
                actions_.alerts->run(Alert{AlertStyle::informational, "tavo", aboutText(), {"好"}});
            }
            break;
        case MenuAction::openLogFolder:
            if (actions_.openFolder && actions_.logFolder) actions_.openFolder(*actions_.logFolder);
            break;
        case MenuAction::uninstallTavo:
            if (actions_.uninstall) actions_.uninstall();
            break;
        case MenuAction::none:
            break;
    }
}

}  // namespace tavo::fe
