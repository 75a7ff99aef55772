#pragma once
// The management windows of one process: created on first use and kept, so that a second
// opening shows the window as it was left. The input method's menu actions call these; so do the
// stand-alone modes of the program.
#include <QObject>
#include <QPointer>
#include <memory>

#include "core/uninstaller.h"
#include "qt/dictionary_manager_window.h"
#include "qt/preferences_window.h"
#include "qt/qt_dialogs.h"

namespace tavo::fe {

class AppDetector;
class EngineManager;
class FileLogger;
class NotificationCenter;
class Preferences;

class ManagementWindows final {
  public:
    // Everything passed in must outlive this object; `detector` may be null.
    ManagementWindows(Preferences& preferences, EngineManager& engines, FileLogger& logger,
                      NotificationCenter& center, AppDetector* detector);
    ~ManagementWindows();

    // Shows the window (creating it the first time), brings it to the front and activates it.
    PreferencesWindow& openPreferences();
    DictionaryManagerWindow& openDictionaryManager();
    // The uninstaller's questions and script. True when the script was started.
    bool uninstall(const UserPaths& paths);

  private:
    Preferences& preferences_;
    EngineManager& engines_;
    FileLogger& logger_;
    NotificationCenter& center_;
    AppDetector* detector_;
    QtAlerts alerts_;
    QtFilePanels panels_;
    QtWordDialogs wordDialogs_;
    std::unique_ptr<PreferencesWindowModel> preferencesModel_;
    std::unique_ptr<PreferencesWindow> preferencesWindow_;
    std::unique_ptr<DictionaryManagerModel> dictionaryModel_;
    std::unique_ptr<DictionaryManagerWindow> dictionaryWindow_;
};

// The session bus name and object through which `tavo --preferences` and
// `tavo --dictionary-manager` reach the running input method.
inline constexpr const char* kWindowServiceName = "com.tavo.inputmethod.tavo";
inline constexpr const char* kWindowServicePath = "/com/tavo/inputmethod/tavo";
inline constexpr const char* kWindowServiceInterface = "com.tavo.inputmethod.tavo.Windows";

// Published by the running input method. Methods: OpenPreferences, OpenDictionaryManager.
class WindowService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavo.inputmethod.tavo.Windows")
  public:
    explicit WindowService(ManagementWindows& windows) : windows_(windows) {}
    // Claims the name on the session bus; false when there is no bus or another process has it.
    bool publish();

  public slots:
    void OpenPreferences();
    void OpenDictionaryManager();

  private:
    ManagementWindows& windows_;
};

enum class WindowKind { preferences, dictionaryManager };

// Asks the input method running in this session to open `kind`; false when none answers.
bool askRunningInputMethod(WindowKind kind);

// The stand-alone modes: ask the running input method first; only when none answers, open the
// window over the per-user database through the engine manager, and end when it is closed
// (learned words flushed, preferences saved). Uses the existing QApplication or makes one.
// Returns the exit status.
int runManagementWindow(WindowKind kind, int argc, char** argv);
inline int runPreferencesWindow(int argc, char** argv) {
    return runManagementWindow(WindowKind::preferences, argc, argv);
}
inline int runDictionaryManager(int argc, char** argv) {
    return runManagementWindow(WindowKind::dictionaryManager, argc, argv);
}

}  // namespace tavo::fe
