/*
 * Adapts the core's CandidatePanel interface to a Qt window that CandidateWindow places and fills.
 * show records its arguments before handing them to the placement, so setSelectedIndex can redraw
 * the same page with only a new selection. hide and isVisible go straight to the window.
 */
#include "hosts/ibus/window_panel.h"

namespace tavo::fe::ibus {

WindowCandidatePanel::WindowCandidatePanel(const SystemAppearance& appearance,
                                           const Screens& screens, const TextMeasurer& measurer,
                                           CandidateWindow::LogSink log,
                                           std::function<std::string()> appearancePreference,
                                           std::function<void(int)> onSelect)
    : window_(appearance, std::move(onSelect)),
      placement_(window_, screens, measurer, std::move(log), std::move(appearancePreference)) {}

void WindowCandidatePanel::show(const std::vector<Candidate>& candidates, int selectedIndex,
                                Rect near, bool expanded, int columns, bool animated) {
    candidates_ = candidates;
    near_ = near;
    expanded_ = expanded;
    columns_ = columns;
    placement_.show(candidates, selectedIndex, near, expanded, columns, animated);
}

void WindowCandidatePanel::hide() {
    window_.orderOut();
}

bool WindowCandidatePanel::isVisible() const {
    return window_.isVisible();
}

void WindowCandidatePanel::setSelectedIndex(int selectedIndex) {
    // A selection change while hidden, or before any non-empty show, is dropped rather than
    // reopening the panel. The redraw reuses the last page, position and layout, without
    // animation.
    if (!window_.isVisible() || candidates_.empty()) return;
    placement_.show(candidates_, selectedIndex, near_, expanded_, columns_, false);
}

}  // namespace tavo::fe::ibus
