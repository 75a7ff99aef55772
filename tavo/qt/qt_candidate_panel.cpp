/*
 * Three layers put the core's candidate view on screen with Qt. CandidatePanelWidget holds a
 * shared CandidateView and an optional forced appearance. On each paint it asks the view for a
 * drawing at the widget's size and paints it, flipping the view's y-up coordinates into Qt's
 * y-down ones; clicks and pointer moves go back through the view's hit test. QtPanelWindow owns
 * the widget and implements PanelWindow in y-up screen frames, stopping any running geometry
 * animation before it starts another, sets a frame or hides. QtCandidatePanel hands that window to
 * a CandidateWindow, which places and fills it, and keeps the last caret so a selection change can
 * be redrawn in place.
 */
#include "qt/qt_candidate_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavo::fe {

namespace {

QColor toQColor(const Rgba& c) {
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

}  // namespace

// The window is a frameless, always-on-top tool tip that refuses focus and, on X11, bypasses the
// window manager; whether it paints translucently is decided once here, so a compositor that
// starts or stops later does not change it.
CandidatePanelWidget::CandidatePanelWidget(const SystemAppearance& appearance)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      system_(appearance),
      translucent_(windowsCanBeTranslucent()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Only an initial size; QtPanelWindow::setFrame and animateFrame set the real geometry.
    setGeometry(0, 0, 400, 200);
    // `appearance` is held by reference, so it must outlive the widget; the connection ends with
    // the widget because `this` is its context.
    connect(&appearance, &SystemAppearance::changed, this, [this] { update(); });
}

void CandidatePanelWidget::setContent(std::shared_ptr<const CandidateView> view,
                                      std::optional<Appearance> forced) {
    view_ = std::move(view);
    forced_ = forced;
    update();
}

// Read at each paint, so a change to the system look shows on the next update without storing it.
Appearance CandidatePanelWidget::appearance() const {
    return effectiveAppearance(forced_, system_.isDark());
}

void CandidatePanelWidget::paintEvent(QPaintEvent*) {
    // With no view nothing is drawn; on a translucent window that leaves the panel empty.
    if (!view_) return;
    const Appearance look = appearance();
    const double h = height();
    // The view's rectangles have their origin at the bottom-left. For example, with height 200, a
    // rect at y 10 of height 30 lands at Qt y 200 - 10 - 30 = 160.
    auto toQt = [h](const Rect& r) { return QRectF(r.x, h - r.y - r.height, r.width, r.height); };
    // The drawing is laid out afresh for the current widget size on every paint.
    CandidateDrawing d = view_->drawing({double(width()), h});

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor background = toQColor(colorFor(ColorRole::background, look));
    // On a translucent window the corners outside the rounded rect stay transparent, and the
    // background keeps its own alpha.
    if (translucent_) {
        p.setBrush(background);
        p.drawRoundedRect(toQt(d.background), CandidateView::kCornerRadius,
                          CandidateView::kCornerRadius);
    } else {
        // Without a compositor the transparent corners would show as black.
        background.setAlphaF(1);
        p.fillRect(toQt(d.background), background);
    }

    const QFont textFont = panelFont(CandidateView::kFontSize);
    const QFont labelFont = panelFont(CandidateView::kLabelFontSize);
    // Each item is drawn as highlight, then label, then text, so the text sits on top of the
    // highlight.
    for (const CandidateItemLayout& it : d.items) {
        QRectF item = toQt(it.rect);
        if (it.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(toQColor(colorFor(ColorRole::selectedBackground, look)));
            // The highlight is shrunk by the inset on all four sides before it is rounded.
            double inset = CandidateView::kHighlightInset;
            p.drawRoundedRect(item.adjusted(inset, inset, -inset, -inset),
                              CandidateView::kHighlightRadius, CandidateView::kHighlightRadius);
        }
        if (!it.label.empty()) {
            p.setFont(labelFont);
            p.setPen(toQColor(colorFor(it.labelRole, look)));
            // The label's box runs from labelX to the item's right edge and is centred vertically
            // in the item.
            p.drawText(QRectF(it.labelX, item.y(), item.right() - it.labelX, item.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(it.label));
        }
        p.setFont(textFont);
        p.setPen(toQColor(colorFor(it.textRole, look)));
        // Unclipped: the item's width was measured for this text in this font.
        p.drawText(QRectF(it.textX, item.y(), width() - it.textX, item.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(it.text));
    }
    // Separators are points rather than rects, so only y is flipped, without subtracting a height.
    p.setPen(QPen(toQColor(colorFor(ColorRole::separator, look)), CandidateView::kSeparatorWidth));
    for (const SeparatorLine& line : d.separators) {
        p.drawLine(QPointF(line.from.x, h - line.from.y), QPointF(line.to.x, h - line.to.y));
    }
}

std::optional<int> CandidatePanelWidget::indexAt(QPointF qtPoint) const {
    if (!view_) return std::nullopt;
    // The reverse flip of paintEvent: with height 200, a click at Qt y 40 is tested at y 160.
    return view_->hitTest({qtPoint.x(), height() - qtPoint.y()});
}

void CandidatePanelWidget::mousePressEvent(QMouseEvent* event) {
    // Only the left button picks; other buttons and presses outside any item emit nothing.
    if (event->button() != Qt::LeftButton) return;
    if (std::optional<int> index = indexAt(event->position())) emit candidateSelected(*index);
}

void CandidatePanelWidget::mouseMoveEvent(QMouseEvent* event) {
    // The pointer says which items can be picked with a click.
    setCursor(indexAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QtPanelWindow::QtPanelWindow(const SystemAppearance& appearance, std::function<void(int)> onSelect)
    : widget_(std::make_unique<CandidatePanelWidget>(appearance)) {
    // With no callback the signal is left unconnected; the widget is the context, so the
    // connection dies with it.
    if (onSelect) {
        QObject::connect(widget_.get(), &CandidatePanelWidget::candidateSelected, widget_.get(),
                         [onSelect = std::move(onSelect)](int index) { onSelect(index); });
    }
}

QtPanelWindow::~QtPanelWindow() = default;

Rect QtPanelWindow::frame() const {
    // While an animation runs, callers see its destination rather than an in-between frame.
    if (animation_ && animation_->state() == QAbstractAnimation::Running) {
        return toYUp(animation_->endValue().toRect());
    }
    return toYUp(widget_->geometry());
}

bool QtPanelWindow::isVisible() const {
    return widget_->isVisible();
}

void QtPanelWindow::setContent(std::shared_ptr<const CandidateView> view,
                               std::optional<Appearance> forced) {
    widget_->setContent(std::move(view), forced);
}

void QtPanelWindow::setFrame(Rect frame, bool display) {
    // Stopping deletes the animation (it was started with DeleteWhenStopped), which clears the
    // QPointer.
    if (animation_) animation_->stop();
    // The y-up frame goes to Qt coordinates first, then to whole pixels.
    widget_->setGeometry(toPixels(fromYUp(frame)));
    // repaint paints at once, where update would wait for the event loop.
    if (display) widget_->repaint();
}

void QtPanelWindow::animateFrame(Rect frame, double seconds) {
    if (animation_) animation_->stop();
    // Parented to the widget so it cannot outlive it; seconds become whole milliseconds, e.g. 0.15
    // gives 150.
    auto* animation = new QPropertyAnimation(widget_.get(), "geometry", widget_.get());
    animation->setDuration(int(seconds * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(toPixels(fromYUp(frame)));
    // Kept in a QPointer because DeleteWhenStopped frees it when it finishes.
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QtPanelWindow::orderFront() {
    widget_->show();
    widget_->raise();
}

void QtPanelWindow::orderOut() {
    // Stopping first keeps a hidden panel from moving on, and lets frame() report the widget's own
    // geometry again.
    if (animation_) animation_->stop();
    widget_->hide();
}

// window_ is declared before placement_, so it is built first and is ready when placement_ takes
// it.
QtCandidatePanel::QtCandidatePanel(const SystemAppearance& appearance, const Screens& screens,
                                   const TextMeasurer& measurer, CandidateWindow::LogSink log,
                                   std::function<std::string()> appearancePreference,
                                   std::function<void(int)> onSelect)
    : window_(appearance, std::move(onSelect)),
      placement_(window_, screens, measurer, std::move(log), std::move(appearancePreference)) {}

QtCandidatePanel::~QtCandidatePanel() = default;

void QtCandidatePanel::show(const CandidatePage& page, Rect caret, bool animated) {
    // Remembered for selectionChanged, which reshows the page at the same caret.
    caret_ = caret;
    placement_.show(page, caret, animated);
}

void QtCandidatePanel::hide() {
    // Only the window is hidden; placement_ is not told.
    window_.orderOut();
}

bool QtCandidatePanel::isVisible() const {
    return window_.isVisible();
}

void QtCandidatePanel::selectionChanged(const CandidatePage& page) {
    // A hidden panel or an empty page is left alone, and the redraw never animates.
    if (!window_.isVisible() || page.candidates().empty()) return;
    // The same page at the same caret lands on the same frame; only the drawing changes.
    placement_.show(page, caret_, false);
}

}  // namespace tavo::fe
