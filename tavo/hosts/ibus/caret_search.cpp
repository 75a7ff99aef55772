/*
 * Builds the IBus host's caret search on X11. It opens the display, wraps it for the window list
 * and the workspace, and opens AT-SPI. When that bus cannot be reached, an accessibility object
 * that answers nothing takes its place. The locator gets all these sources, the screens and the
 * detector, plus callbacks that read and record untrusted application ids in the preferences and a
 * logging sink. Members are built in declaration order, so display_ exists before everything that
 * refers to it.
 */
#include "hosts/ibus/caret_search.h"

#include "core/file_logger.h"
#include "core/preferences.h"
#include "platform/linux/atspi_accessibility.h"

namespace tavo::fe::ibus {

namespace {

// Stands in for AT-SPI when its bus cannot be reached: every question goes unanswered, and the
// search moves on to the window list.
class NoAccessibility final : public Accessibility {
  public:
    // Answers nothing for any process id.
    std::shared_ptr<const AccessibleElement> focusedElement(long) const override { return nullptr; }
    std::optional<Rect> focusedWindowFrame(long) const override { return std::nullopt; }
};

std::unique_ptr<Accessibility> openAccessibility(const X11Display& display, FileLogger& logger) {
    auto atspi =
        AtspiAccessibility::create([&display](Rect root) { return display.rootToTopLeft(root); });
    if (!atspi) {
        logger.log(
            "AT-SPI: the accessibility bus cannot be reached; the caret comes from the "
            "application and the window list only");
        return std::make_unique<NoAccessibility>();
    }
    // answers() tells only whether an application was listed when the bus was opened.
    logger.log(std::string("AT-SPI: ") +
               (atspi->answers() ? "applications are listed" : "no application is listed yet"));
    return atspi;
}

}  // namespace

std::unique_ptr<CaretSearch> CaretSearch::open(const Screens& screens, Preferences& preferences,
                                               FileLogger& logger) {
    std::unique_ptr<X11Display> display = X11Display::open();
    // Without an X display no CaretSearch is built at all.
    if (!display) return nullptr;
    return std::unique_ptr<CaretSearch>(
        new CaretSearch(std::move(display), screens, preferences, logger));
}

CaretSearch::CaretSearch(std::unique_ptr<X11Display> display, const Screens& screens,
                         Preferences& preferences, FileLogger& logger)
    : display_(std::move(display)),
      windows_(*display_),
      workspace_(*display_),
      accessibility_(openAccessibility(*display_, logger)),
      detector_(workspace_),
      locator_(
          {workspace_, *accessibility_, windows_, screens}, detector_,
          {[&preferences](const std::string& app) {
               // An application counts as untrusted only when its id is in the preferences' set.
               return preferences.imkUntrustedBundleIDs().contains(app);
           },
           [&preferences](const std::string& app) { preferences.addImkUntrustedBundleID(app); }},
          [&logger](std::string_view line) { logger.log(line); }) {}

// Defined here, where every member type is complete; members go in reverse order, locator_ first
// and display_ last.
CaretSearch::~CaretSearch() = default;

}  // namespace tavo::fe::ibus
