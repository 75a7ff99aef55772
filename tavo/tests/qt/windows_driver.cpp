// Stands in for the running input method in the X server test: "--serve" publishes the window
// service and waits for requests. The window modes themselves are the tavo program's.
#include <QApplication>
#include <cstdio>
#include <string_view>

#include "core/engine_manager.h"
#include "core/file_logger.h"
#include "core/preferences.h"
#include "platform/linux/glib_event_loop.h"
#include "platform/linux/installed_user_paths.h"
#include "qt/management_windows.h"

namespace {

int serve(int argc, char** argv) {
    using namespace tavo::fe;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    GLibEventLoop loop;
    NotificationCenter center;
    InstalledUserPaths paths;
    FileLogger logger(paths.stateFolder());
    Preferences preferences(loop, center, paths.configFolder(), &logger);
    EngineManager engines(preferences, center, logger, paths, nullptr);
    engines.earlySetup();
    ManagementWindows windows(preferences, engines, logger, center, nullptr);
    WindowService service(windows);
    if (!service.publish()) {
        std::fprintf(stderr, "cannot publish the window service\n");
        return 1;
    }
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--serve") return serve(argc, argv);
    std::fprintf(stderr, "usage: %s --serve\n", argv[0]);
    return 2;
}
