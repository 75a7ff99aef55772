#pragma once
// The candidate panel on screen: a frameless tool window that paints the core's drawing
// description and never takes the keyboard focus from the application being typed into (a focus
// change would deactivate the input controller and commit the raw letters).
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/candidate_panel.h"
#include "core/candidate_view.h"
#include "core/candidate_window.h"
#include "qt/qt_platform.h"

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
    // `onSelect` receives each clicked index.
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

// The controller's candidate panel where a client may place a window at the caret (X11): the Qt
// window above, placed and filled by the core's CandidateWindow. A click on a candidate goes to
// `onSelect` with its page-relative index.
class QtCandidatePanel final : public CandidatePanel {
  public:
    // `appearancePreference` returns the current "tavo.appearance"; `log` receives the drift
    // line. Everything referenced must outlive the panel.
    QtCandidatePanel(const SystemAppearance& appearance, const Screens& screens,
                     const TextMeasurer& measurer, CandidateWindow::LogSink log,
                     std::function<std::string()> appearancePreference,
                     std::function<void(int)> onSelect);
    ~QtCandidatePanel() override;

    void show(const CandidatePage& page, Rect caret, bool animated) override;
    void hide() override;
    bool isVisible() const override;
    void selectionChanged(const CandidatePage& page) override;

    CandidatePanelWidget& widget() { return window_.widget(); }

  private:
    QtPanelWindow window_;
    CandidateWindow placement_;
    // Where the last show put the panel, for redrawing a moved selection in place.
    Rect caret_;
};

}  // namespace tavo::fe
