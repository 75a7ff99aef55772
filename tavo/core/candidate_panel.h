#pragma once
// Where the controller shows its candidates. Implemented by our Qt window at the caret, by the
// IBus lookup table and by the terminal host's text panel; each draws the page object as it is.
#include "core/candidate_page.h"
#include "platform/geometry.h"

namespace tavo::fe {

// Main thread only. The page passed in is only valid during the call.
class CandidatePanel {
  public:
    virtual ~CandidatePanel() = default;
    // Shows the current page of `page`, with its selection, next to the caret rectangle `caret`
    // (screen coordinates, y up). `animated` asks for a move animation when the panel is already
    // visible.
    virtual void show(const CandidatePage& page, Rect caret, bool animated) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // The selection on the page moved: redraw in place, without a new show. Ignored while hidden.
    virtual void selectionChanged(const CandidatePage& page) = 0;
};

// A panel that draws nothing, for hosts without a screen (a pipe, a benchmark): it only knows
// whether it would be showing.
class UndrawnPanel final : public CandidatePanel {
  public:
    void show(const CandidatePage&, Rect, bool) override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool isVisible() const override { return visible_; }
    void selectionChanged(const CandidatePage&) override {}

  private:
    bool visible_ = false;
};

}  // namespace tavo::fe
