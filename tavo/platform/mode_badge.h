#pragma once
// The square badge that shows the input mode; the logic that places and fades it is in the core.
#include <string>

namespace tavo::fe {

// A rectangle in screen points with the origin at the bottom left (y grows upwards).
struct BadgeRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Main thread only.
class ModeBadge {
  public:
    virtual ~ModeBadge() = default;
    // Makes the badge panel `side` points square: kept when it already is, otherwise the old
    // panel is hidden and replaced by a new hidden one.
    virtual void ensurePanel(double side) = 0;
    // What the panel draws: `text` ("中" or "EN") at `fontSize`.
    virtual void setContent(const std::string& text, bool english, double fontSize) = 0;
    // 1 is opaque, 0 invisible.
    virtual void setAlpha(double alpha) = 0;
    // Puts the panel's bottom-left corner at (x, y).
    virtual void moveTo(double x, double y) = 0;
    virtual bool isVisible() const = 0;
    // Brings the panel to the front without taking focus from the application being typed in.
    virtual void show() = 0;
    virtual void hide() = 0;
};

}  // namespace tavo::fe
