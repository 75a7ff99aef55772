#pragma once
// Accessibility through AT-SPI: the focused text object of an application and its character
// extents. AT-SPI reports root-window coordinates; `rootToTopLeft` turns them into the top-left
// based coordinates the interface promises (X11Display::rootToTopLeft on X11).
//
// Every call is a synchronous D-Bus round trip to the application; main thread only.
#include <functional>
#include <memory>

#include "platform/accessibility.h"

namespace tavo::fe {

class AtspiAccessibility : public Accessibility {
  public:
    // Null when the accessibility bus cannot be reached.
    static std::unique_ptr<AtspiAccessibility> create(std::function<Rect(Rect)> rootToTopLeft);

    // Whether any application is listed on the bus: the closest thing to "trusted" AT-SPI has.
    bool answers() const;

    std::shared_ptr<const AccessibleElement> focusedElement(long pid) const override;
    std::optional<Rect> focusedWindowFrame(long pid) const override;

  private:
    explicit AtspiAccessibility(std::function<Rect(Rect)> rootToTopLeft)
        : rootToTopLeft_(std::move(rootToTopLeft)) {}
    std::function<Rect(Rect)> rootToTopLeft_;
};

}  // namespace tavo::fe
