#include "qt/mode_badge_view.h"

#include <QPainter>

#include "qt/qt_platform.h"

namespace tavo::fe {

namespace {
// The badge is the same blue in both modes; the text tells them apart.
const QColor kBadgeColor = QColor::fromRgbF(0.13f, 0.45f, 0.92f, 0.92f);
constexpr double kInset = 4;
constexpr double kCornerRatio = 0.18;
}  // namespace

ModeBadgeWidget::ModeBadgeWidget(int side)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      translucent_(windowsCanBeTranslucent()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
}

void ModeBadgeWidget::setContent(QString text, bool english, double fontSize) {
    text_ = std::move(text);
    // The mode as the window's name too, for whoever lists windows rather than looks at them.
    setWindowTitle(text_);
    english_ = english;
    fontSize_ = fontSize;
    update();
}

void ModeBadgeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF bounds = rect();
    p.setPen(Qt::NoPen);
    QColor fill = kBadgeColor;
    if (!translucent_) fill.setAlphaF(1);
    p.setBrush(fill);
    p.drawRoundedRect(bounds.adjusted(kInset, kInset, -kInset, -kInset),
                      kCornerRatio * bounds.width(), kCornerRatio * bounds.width());

    QFont font = panelFont(fontSize_);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(Qt::white);
    const double textHeight = QFontMetricsF(font).height();
    // Measured from the bottom (y up): a little below the centre, so that the glyphs, which sit
    // high in their line box, look centred.
    const double yUp = (bounds.height() - textHeight) / 2 - 0.1 * textHeight;
    const double top = bounds.height() - yUp - textHeight;
    p.drawText(QRectF(0, top, bounds.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, text_);
}

ModeBadgeView::ModeBadgeView() = default;
ModeBadgeView::~ModeBadgeView() = default;

void ModeBadgeView::ensurePanel(double side) {
    if (widget_ && widget_->width() == int(side)) return;
    if (widget_) widget_->hide();
    widget_ = std::make_unique<ModeBadgeWidget>(int(side));
}

void ModeBadgeView::setContent(const std::string& text, bool english, double fontSize) {
    if (widget_) widget_->setContent(QString::fromStdString(text), english, fontSize);
}

void ModeBadgeView::setAlpha(double alpha) {
    if (widget_) widget_->setWindowOpacity(alpha);
}

void ModeBadgeView::moveTo(double x, double y) {
    if (!widget_) return;
    QRectF r = fromYUp({x, y, double(widget_->width()), double(widget_->height())});
    widget_->move(r.topLeft().toPoint());
}

bool ModeBadgeView::isVisible() const {
    return widget_ && widget_->isVisible();
}

void ModeBadgeView::show() {
    if (!widget_) return;
    widget_->show();
    widget_->raise();
}

void ModeBadgeView::hide() {
    if (widget_) widget_->hide();
}

}  // namespace tavo::fe
