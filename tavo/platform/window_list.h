#pragma once
// The windows on screen, for the frame of the front application's window.
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace tavo::fe {

struct WindowInfo {
    long ownerPID = 0;  // 0 when the owner is unknown
    // Top-left based (origin at the top-left corner of the primary display, y down), including
    // the window manager's frame; none when the window's geometry could not be read.
    std::optional<Rect> bounds;
};

class WindowList {
  public:
    virtual ~WindowList() = default;
    // The visible windows from front to back, without desktop elements; none when the list
    // cannot be read (no display server).
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() const = 0;
};

}  // namespace tavo::fe
