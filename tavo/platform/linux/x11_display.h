#pragma once
// The X11 side of the window list and the workspace, over one xcb connection.
//
// X11 reports root-window coordinates (origin at the top-left of the whole desktop, y down). The
// interfaces want the primary display's bottom-left as origin with y up (screens), or its top-left
// with y down (window list); the conversions below are the only place that knows the difference.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/window_list.h"
#include "platform/workspace.h"

namespace tavo::fe {

class X11Display {
  public:
    // Connects to `display` (null: $DISPLAY); null when no X server answers.
    static std::unique_ptr<X11Display> open(const char* display = nullptr);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The primary display in root coordinates.
    Rect primaryRootRect() const;
    // Root coordinates to top-left based ones.
    Rect rootToTopLeft(Rect root) const;

    struct Impl;
    Impl& impl() const { return *impl_; }

  private:
    explicit X11Display(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Managed windows from the window manager's stacking list, or the root's children without one.
class X11WindowList : public WindowList {
  public:
    explicit X11WindowList(const X11Display& display) : display_(display) {}
    std::optional<std::vector<WindowInfo>> onScreenWindows() const override;

  private:
    const X11Display& display_;
};

// The active window's class name stands in for a bundle identifier.
class X11Workspace : public Workspace {
  public:
    explicit X11Workspace(const X11Display& display) : display_(display) {}
    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<std::string> appIDForPID(long pid) const override;

  private:
    const X11Display& display_;
};

}  // namespace tavo::fe
