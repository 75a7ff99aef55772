#pragma once
// A candidate panel that the input method framework draws (the IBus lookup table, fcitx5's input
// panel): the host hands it each page and the framework places it, so the caret rectangle and the
// animation are not ours to use. What is ours is when to send and when to take the list back.
#include "core/candidate_panel.h"

namespace tavo::fe {

class FrameworkPanel : public CandidatePanel {
  public:
    void show(const CandidatePage& page, Rect, bool) final {
        if (page.candidates().empty()) {
            hide();
            return;
        }
        visible_ = true;
        send(page);
    }
    void hide() final {
        if (!visible_) return;
        visible_ = false;
        withdraw();
    }
    bool isVisible() const final { return visible_; }
    void selectionChanged(const CandidatePage& page) final {
        if (!visible_ || page.candidates().empty()) return;
        send(page);
    }

  protected:
    // Hands `page` to the framework: on a show, and for every selection move while shown.
    virtual void send(const CandidatePage& page) = 0;
    // Takes the list off the framework's panel.
    virtual void withdraw() = 0;

  private:
    bool visible_ = false;
};

}  // namespace tavo::fe
