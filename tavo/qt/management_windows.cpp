/*
 * Keeps one preferences window and one dictionary manager window per process, each built on first
 * open together with its model and then reused. The shared alert, file-panel and word-dialog
 * helpers are re-parented to whichever window was opened last. WindowService exports the two open
 * calls as slots on the session bus, and askRunningInputMethod is the caller's side of that
 * exchange. runManagementWindow tries the bus first. Only when no process answers does it build
 * preferences, engines and a window itself, run the event loop until the window is closed, then
 * flush the engine and wait for the delayed save.
 */
#include "qt/management_windows.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <clocale>

#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/preferences.h"
#include "core/user_folders.h"
#include "platform/linux/glib_event_loop.h"
#include "platform/linux/installed_user_paths.h"
#include "platform/linux/posix_process_runner.h"

namespace tavo::fe {

ManagementWindows::ManagementWindows(Preferences& preferences, EngineManager& engines,
                                     FileLogger& logger, NotificationCenter& center,
                                     AppDetector* detector)
    : preferences_(preferences),
      engines_(engines),
      logger_(logger),
      center_(center),
      detector_(detector) {}

ManagementWindows::~ManagementWindows() = default;

namespace {
void bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}
}  // namespace

PreferencesWindow& ManagementWindows::openPreferences() {
    if (!preferencesWindow_) {
        // The model is made before the window because the window keeps a reference to it. Members
        // are destroyed in reverse order, so the window goes before its model.
        preferencesModel_ = std::make_unique<PreferencesWindowModel>(
            preferences_, engines_, logger_, center_, detector_, alerts_, panels_);
        preferencesWindow_ = std::make_unique<PreferencesWindow>(
            *preferencesModel_, [this] { openDictionaryManager(); });
    }
    // This runs on every open, not just the first, so dialogs from the shared helpers sit over the
    // window the user just brought up.
    alerts_.setParent(preferencesWindow_.get());
    panels_.setParent(preferencesWindow_.get());
    bringToFront(*preferencesWindow_);
    return *preferencesWindow_;
}

DictionaryManagerWindow& ManagementWindows::openDictionaryManager() {
    if (!dictionaryWindow_) {
        // The dictionary model also gets wordDialogs_, which the preferences model never receives.
        dictionaryModel_ = std::make_unique<DictionaryManagerModel>(
            engines_, preferences_, logger_, center_, alerts_, panels_, wordDialogs_);
        dictionaryWindow_ = std::make_unique<DictionaryManagerWindow>(*dictionaryModel_);
    }
    alerts_.setParent(dictionaryWindow_.get());
    panels_.setParent(dictionaryWindow_.get());
    wordDialogs_.setParent(dictionaryWindow_.get());
    bringToFront(*dictionaryWindow_);
    return *dictionaryWindow_;
}

bool ManagementWindows::uninstall(const UserPaths& paths) {
    PosixProcessRunner runner;
    // The runner is a local, so it lasts only as long as present() runs. The plan is built from
    // `paths`, and the system temp directory is passed as a path string.
    UninstallController controller(alerts_, runner, logger_, defaultUninstallPlan(paths),
                                   QDir::tempPath().toStdString());
    return controller.present();
}

bool WindowService::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object is registered before the name so that a caller who sees the name already finds
    // the slots. If claiming the name fails, the object is unregistered again, so a later
    // publish() can start over.
    if (!bus.registerObject(kWindowServicePath, this, QDBusConnection::ExportAllSlots)) {
        return false;
    }
    if (!bus.registerService(kWindowServiceName)) {
        bus.unregisterObject(kWindowServicePath);
        return false;
    }
    return true;
}

void WindowService::OpenPreferences() {
    windows_.openPreferences();
}
void WindowService::OpenDictionaryManager() {
    windows_.openDictionaryManager();
}

bool askRunningInputMethod(WindowKind kind) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Asked without starting anything: only a running input method may answer.
    QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kWindowServiceName);
    if (!registered.isValid() || !registered.value()) return false;
    QDBusInterface service(kWindowServiceName, kWindowServicePath, kWindowServiceInterface, bus);
    // The call waits at most 5000 ms. A timeout comes back as an error message, so it counts as no
    // answer.
    service.setTimeout(5000);
    QDBusMessage reply =
        service.call(kind == WindowKind::preferences ? "OpenPreferences" : "OpenDictionaryManager");
    // Only a normal method return counts. An error reply, such as an unknown method or a timeout,
    // makes the caller open its own window.
    return reply.type() == QDBusMessage::ReplyMessage;
}

int runManagementWindow(WindowKind kind, int argc, char** argv) {
    // Declared first, so it is destroyed last: an application made here outlives the windows and
    // the settle loop below.
    std::unique_ptr<QApplication> ownApp;
    if (QApplication::instance() == nullptr) {
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    // When the running input method opened the window, this process has nothing more to do and
    // exits with status 0.
    if (askRunningInputMethod(kind)) return 0;

    std::setlocale(LC_ALL, "");
    GLibEventLoop loop;
    NotificationCenter center;
    InstalledUserPaths paths;
    std::vector<std::string> moved;
    // prepareUserFolders may report moved files in `moved`. Those lines are logged only after the
    // logger exists, because the logger needs the state folder that this call returns.
    UserFolders folders = prepareUserFolders(paths, moved);
    FileLogger logger(folders.state);
    for (const std::string& line : moved) logger.log(line);
    Preferences preferences(loop, center, folders.config, &logger);
    EngineManager engines(preferences, center, logger, paths, nullptr);
    engines.earlySetup();
    {
        // The block ends the windows and their models before the engine flush and the save wait,
        // while preferences and engines, declared outside it, are still alive.
        ManagementWindows windows(preferences, engines, logger, center, nullptr);
        QWidget& window = kind == WindowKind::preferences
                              ? static_cast<QWidget&>(windows.openPreferences())
                              : static_cast<QWidget&>(windows.openDictionaryManager());
        // Runs until the window is closed; the preferences window's own button may have opened
        // the dictionary manager, and then both must be closed.
        (void)window;
        QApplication::setQuitOnLastWindowClosed(true);
        QApplication::exec();
    }
    // What the window changed reaches the disk before the process ends: words added or edited
    // live in the engine until a flush, and the preferences are saved a moment after a change.
    int flushed = tavo_engine_flush(engines.engine());
    QEventLoop settle;
    // The wait is the preference save delay plus 100 ms; with a saveDelay of 0.5 s that would be
    // 600 ms. Quitting sooner could end the process before a pending save is written.
    QTimer::singleShot(int(Preferences::saveDelay * 1000) + 100, &settle, &QEventLoop::quit);
    settle.exec();
    return flushed == 0 ? 0 : 1;
}

}  // namespace tavo::fe
