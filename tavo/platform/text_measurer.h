#pragma once
// Widths of texts as a view will draw them, so that the panel's layout can be computed without
// the view.
#include <string_view>

namespace tavo::fe {

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // The advance width of `utf8` set in the system font of `pointSize`, in the same units as the
    // screen coordinates. Invalid UTF-8 is measured as the view would draw it; never negative.
    virtual double width(std::string_view utf8, double pointSize) const = 0;
};

}  // namespace tavo::fe
