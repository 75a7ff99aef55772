#pragma once
// Where the controller shows the current page of candidates. Implemented by the Qt panel (over
// CandidateWindow), by the IBus lookup table and by the terminal host's text panel.
#include <vector>

#include "core/candidate.h"
#include "platform/geometry.h"

namespace tavo::fe {

// Main thread only.
class CandidatePanel {
  public:
    virtual ~CandidatePanel() = default;
    // Shows `candidates` (one page) with `selectedIndex` highlighted next to the caret rectangle
    // `near` (screen coordinates, y up): one row, or a grid of `columns` per row when `expanded`.
    // `animated` asks for a move animation when the panel is already visible.
    virtual void show(const std::vector<Candidate>& candidates, int selectedIndex, Rect near,
                      bool expanded, int columns, bool animated) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Moves the highlight of the page shown last and redraws, without a new show. Ignored when
    // nothing was shown.
    virtual void setSelectedIndex(int selectedIndex) = 0;
};

}  // namespace tavo::fe
