#pragma once
// The candidate panel on screen: a frameless tool window that paints the core's drawing
// description and never takes the keyboard focus from the application being typed into (a focus
// change would deactivate the input controller and commit the raw letters).
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/candidate_panel.h"
#include "core/candidate_view.h"
#include "core/candidate_window.h"
#include "notification_center.h"
#include "qt_platform.h"

namespace tavo::fe {

class CandidatePanelWidget final : public QWidget {
    Q_OBJECT
  public:
    explicit CandidatePanelWidget(const SystemAppearance& appearance);

    void setContent(std::shared_ptr<const CandidateView> view, std::optional<Appearance> forced);
    std::shared_ptr<const CandidateView> view() const { return view_; }
    Appearance appearance() const;

  signals:
    // A click on a candidate: its page-relative index.
    void candidateSelected(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    std::optional<int> indexAt(QPointF qtPoint) const;

    const SystemAppearance& system_;
    std::shared_ptr<const CandidateView> view_;
    std::optional<Appearance> forced_;
    bool translucent_;
};

// The `PanelWindow` the core's `CandidateWindow` moves and fills. Frames cross this boundary in
// the front end's y-up screen coordinates.
class QtPanelWindow final : public PanelWindow {
  public:
    // `onSelect` receives each clicked index (the controller's "tavo.candidateSelected").
    explicit QtPanelWindow(const SystemAppearance& appearance,
                           std::function<void(int)> onSelect = {});
    ~QtPanelWindow() override;

    Rect frame() const override;
    bool isVisible() const override;
    void setContent(std::shared_ptr<const CandidateView> view,
                    std::optional<Appearance> forced) override;
    void setFrame(Rect frame, bool display) override;
    void animateFrame(Rect frame, double seconds) override;
    void orderFront() override;
    void orderOut() override;

    CandidatePanelWidget& widget() { return *widget_; }

  private:
    std::unique_ptr<CandidatePanelWidget> widget_;
    QPointer<QPropertyAnimation> animation_;
};

// The controller's candidate panel on X11: the Qt window placed by the core's CandidateWindow. A
// click posts "tavo.candidateSelected" with {"index": page-relative index}.
class QtCandidatePanel final : public CandidatePanel {
  public:
    // `appearancePreference` returns the current "tavo.appearance"; `log` receives the drift
    // line. Everything passed in must outlive the panel.
    QtCandidatePanel(NotificationCenter& center, std::function<std::string()> appearancePreference,
                     CandidateWindow::LogSink log);
    ~QtCandidatePanel() override;

    void show(const std::vector<Candidate>& candidates, int selectedIndex, Rect near, bool expanded,
              int columns, bool animated) override;
    void hide() override;
    bool isVisible() const override;
    void setSelectedIndex(int selectedIndex) override;

    CandidatePanelWidget& widget() { return window_.widget(); }

  private:
    SystemAppearance appearance_;
    QtScreens screens_;
    QtTextMeasurer measurer_;
    QtPanelWindow window_;
    CandidateWindow candidateWindow_;
    // The last show, for moving the highlight without a new page.
    std::vector<Candidate> candidates_;
    Rect near_;
    bool expanded_ = false;
    int columns_ = 1;
    bool shown_ = false;
};

}  // namespace tavo::fe
