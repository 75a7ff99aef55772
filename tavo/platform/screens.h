#pragma once
// The displays of the session.
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace tavo::fe {

struct Screen {
    Rect frame;         // the whole display
    Rect visibleFrame;  // the part not covered by panels and docks
    friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
  public:
    virtual ~Screens() = default;
    // Every display, the primary one first; empty when none is known (no display server).
    virtual std::vector<Screen> screens() const = 0;
    // The display new windows go to; none when there is no display.
    virtual std::optional<Screen> mainScreen() const = 0;
};

}  // namespace tavo::fe
