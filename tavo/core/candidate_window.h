#pragma once
// The candidate panel's window logic: where the panel goes next to the caret, how it is kept on
// screen, and the check that the window system put it where it was asked to. The toolkit side
// implements `PanelWindow`; this class decides every frame.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/candidate_page.h"
#include "core/candidate_view.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/text_measurer.h"

namespace tavo::fe {

// A borderless, non-activating window that never takes the keyboard focus. Frames are in screen
// coordinates (y up).
class PanelWindow {
  public:
    virtual ~PanelWindow() = default;
    // The frame the window has, or is animating to while an animation runs.
    virtual Rect frame() const = 0;
    virtual bool isVisible() const = 0;
    // Replaces what the window draws. `forced` is the appearance the user chose, none to follow
    // the system (the window redraws when the system's appearance changes).
    virtual void setContent(std::shared_ptr<const CandidateView> view,
                            std::optional<Appearance> forced) = 0;
    // Moves and resizes at once; `display` = false defers the redraw to the next paint.
    virtual void setFrame(Rect frame, bool display) = 0;
    // Moves and resizes over `seconds` with ease-in-ease-out timing.
    virtual void animateFrame(Rect frame, double seconds) = 0;
    // Shows the window above others without activating the application.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

struct PanelPlacement {
    Rect frame;
    std::optional<Screen> screen;  // the screen it was clamped to; none without screens
};

// The frame of a panel of `size` for the caret rectangle `caret`: below the caret, pulled back
// inside the visible frame of the caret's screen, and above the caret when there is no room below.
PanelPlacement placeCandidatePanel(Rect caret, Size size, const Screens& screens);

// The screen showing most of `frame`, the way a window system assigns a window to a screen.
std::optional<Screen> screenOf(Rect frame, const Screens& screens);

class CandidateWindow {
  public:
    static constexpr double kHorizontalMargin = 16;  // panel width beyond the content
    static constexpr double kAnimationSeconds = 0.15;
    static constexpr double kDriftTolerance = 5;

    using LogSink = std::function<void(std::string_view)>;
    // `appearancePreference` returns the current "tavo.appearance" value; it is read before each
    // show. All references must outlive this object.
    CandidateWindow(PanelWindow& window, const Screens& screens, const TextMeasurer& measurer,
                    LogSink log, std::function<std::string()> appearancePreference);

    // Draws the current page of `page` next to the caret rectangle `near`; `animated` moves a
    // visible window there over kAnimationSeconds.
    void show(const CandidatePage& page, Rect near, bool animated);
    PanelWindow& window() { return window_; }
    // The view of the latest show, for hit testing a click; null before the first show.
    std::shared_ptr<const CandidateView> view() const { return view_; }

  private:
    PanelWindow& window_;
    const Screens& screens_;
    const TextMeasurer& measurer_;
    LogSink log_;
    std::function<std::string()> appearancePreference_;
    std::shared_ptr<const CandidateView> view_;
};

}  // namespace tavo::fe
