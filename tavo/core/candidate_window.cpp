/*
 * Places the candidate panel next to the caret and moves the toolkit window there.
 * placeCandidatePanel computes the frame from the caret rectangle and the screen under the caret's
 * origin, and screenOf finds the screen a frame currently sits on by largest overlap. On each
 * call, show builds a fresh view from the page and sizes the panel from that view. It then places
 * the panel, hides the window first if the new frame lands on a different screen, moves it and
 * brings it forward. If the window system put it more than kDriftTolerance away, show re-applies
 * the frame once.
 */
#include "core/candidate_window.h"

#include <cmath>

#include "core/geometry_text.h"

namespace tavo::fe {

PanelPlacement placeCandidatePanel(Rect caret, Size size, const Screens& screens) {
    const double gap = 4;
    // Frames are y up, so this puts the panel's top edge one gap below the caret's bottom edge;
    // e.g. caret y 500 and panel height 200 give f.y 296.
    Rect f{caret.x, caret.y - size.height - gap, size.width, size.height};
    auto all = screens.screens();
    std::optional<Screen> screen;
    for (const auto& s : all) {
        // Only the caret's origin point chooses the screen; the first screen containing it wins.
        if (s.frame.contains({caret.x, caret.y})) {
            screen = s;
            break;
        }
    }
    if (!screen) screen = screens.mainScreen();
    if (!screen && !all.empty()) screen = all.front();
    // With no screens at all the unclamped frame comes back and the screen stays empty.
    if (!screen) return {f, std::nullopt};

    const Rect& v = screen->visibleFrame;
    // The left check runs after this one, so a panel wider than the visible frame ends at minX + 4
    // even if it still overflows on the right.
    if (f.x + f.width > v.maxX()) f.x = v.maxX() - f.width - 8;
    if (f.x < v.minX()) f.x = v.minX() + 4;
    // No room below: flip above the caret, one gap over its top edge; the flipped frame is not
    // checked against the top of the visible frame.
    if (f.y < v.minY()) f.y = caret.y + caret.height + gap;
    return {f, screen};
}

std::optional<Screen> screenOf(Rect frame, const Screens& screens) {
    std::optional<Screen> best;
    // Starting at 0 means a frame overlapping no screen yields none, and on equal areas the
    // earlier screen wins.
    double bestArea = 0;
    for (const auto& s : screens.screens()) {
        double a = intersectionArea(frame, s.frame);
        if (a > bestArea) {
            bestArea = a;
            best = s;
        }
    }
    return best;
}

CandidateWindow::CandidateWindow(PanelWindow& window, const Screens& screens,
                                 const TextMeasurer& measurer, LogSink log,
                                 std::function<std::string()> appearancePreference)
    : window_(window),
      screens_(screens),
      measurer_(measurer),
      log_(std::move(log)),
      appearancePreference_(std::move(appearancePreference)) {}

void CandidateWindow::show(const CandidatePage& page, Rect near, bool animated) {
    // An unset preference callback is read as an empty string.
    auto forced = forcedAppearance(appearancePreference_ ? appearancePreference_() : "");
    view_ = std::make_shared<const CandidateView>(page.candidates(), page.selectedIndex(),
                                                  page.isExpanded(), page.columns(), measurer_);
    window_.setContent(view_, forced);

    Size content = view_->intrinsicContentSize();
    // The margin widens the panel only; the height is the content's own.
    Size size{content.width + kHorizontalMargin, content.height};
    PanelPlacement place = placeCandidatePanel(near, size, screens_);
    const Rect& target = place.frame;

    // A window moved across screens while visible would be drawn for a moment at the old scale.
    if (place.screen && window_.isVisible()) {
        auto current = screenOf(window_.frame(), screens_);
        // An unknown current screen counts as a different one, so the window is hidden before it
        // moves.
        if (!current || !(*current == *place.screen)) window_.orderOut();
    }
    if (animated && window_.isVisible()) {
        window_.animateFrame(target, kAnimationSeconds);
    } else {
        window_.setFrame(target, true);
    }
    if (!window_.isVisible()) window_.orderFront();

    // Some window managers move a new window by their own rules; put it back once, and say so.
    Rect actual = window_.frame();
    // Only the origins are compared; a size the window system changed is not checked.
    double dx = std::fabs(actual.x - target.x);
    double dy = std::fabs(actual.y - target.y);
    if (dx > kDriftTolerance || dy > kDriftTolerance) {
        if (log_) {
            log_("candidate window drifted after show: target=" + formatPoint(target.origin()) +
                 " actual=" + formatPoint(actual.origin()) + " dx=" + formatNumber(dx) +
                 " dy=" + formatNumber(dy) + ", re-applying");
        }
        window_.setFrame(target, false);
    }
}

}  // namespace tavo::fe
