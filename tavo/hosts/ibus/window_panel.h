#pragma once
// The controller's candidate panel as our own window next to the caret (X11): the core's
// CandidateWindow places and fills the Qt panel window.
#include <functional>
#include <string>
#include <vector>

#include "core/candidate_panel.h"
#include "core/candidate_window.h"
#include "qt/candidate_panel.h"
#include "qt/qt_platform.h"

namespace tavo::fe::ibus {

class WindowCandidatePanel final : public CandidatePanel {
  public:
    // `onSelect` receives the page-relative index of a clicked candidate. Everything referenced
    // must outlive the panel.
    WindowCandidatePanel(const SystemAppearance& appearance, const Screens& screens,
                         const TextMeasurer& measurer, CandidateWindow::LogSink log,
                         std::function<std::string()> appearancePreference,
                         std::function<void(int)> onSelect);

    void show(const std::vector<Candidate>& candidates, int selectedIndex, Rect near, bool expanded,
              int columns, bool animated) override;
    void hide() override;
    bool isVisible() const override;
    void setSelectedIndex(int selectedIndex) override;

  private:
    QtPanelWindow window_;
    CandidateWindow placement_;
    // The last show, redrawn with a new selection.
    std::vector<Candidate> candidates_;
    Rect near_;
    bool expanded_ = false;
    int columns_ = 9;
};

}  // namespace tavo::fe::ibus
