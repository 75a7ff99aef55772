#pragma once
// The caret search of the IBus host on X11: the front application and its window come from the
// X server, the caret of its focused text from AT-SPI, and the client's own rectangle from IBus.
// One per process, so that what it learns of each application's trustworthiness lasts while the
// daemon moves the engine from context to context.
#include <memory>

#include "core/app_detector.h"
#include "core/cursor_locator.h"
#include "platform/accessibility.h"
#include "platform/linux/x11_display.h"
#include "platform/screens.h"

namespace tavo::fe {
class FileLogger;
class Preferences;
}  // namespace tavo::fe

namespace tavo::fe::ibus {

// Main thread only.
class CaretSearch {
  public:
    // Null when no X server answers (a Wayland session): the desktop places the candidates there.
    // Without an accessibility bus the search goes on without AT-SPI, which it logs once.
    static std::unique_ptr<CaretSearch> open(const Screens& screens, Preferences& preferences,
                                             FileLogger& logger);
    ~CaretSearch();

    CursorLocator& locator() { return locator_; }
    AppDetector& detector() { return detector_; }

  private:
    CaretSearch(std::unique_ptr<X11Display> display, const Screens& screens,
                Preferences& preferences, FileLogger& logger);

    std::unique_ptr<X11Display> display_;
    X11WindowList windows_;
    X11Workspace workspace_;
    std::unique_ptr<Accessibility> accessibility_;
    AppDetector detector_;
    CursorLocator locator_;
};

}  // namespace tavo::fe::ibus
