#pragma once
// The platform services the Qt views share: screens and text widths as Qt sees them, the
// conversion between Qt's coordinates (y down) and the front end's (y up), and whether the
// desktop is dark.
#include <QDBusVariant>
#include <QFont>
#include <QObject>
#include <QRect>
#include <functional>
#include <optional>

#include "platform/geometry.h"
#include "platform/mode_badge.h"
#include "platform/screens.h"
#include "platform/text_measurer.h"

namespace tavo::fe {

// The front end's coordinates have their origin at the bottom-left corner of the primary screen;
// Qt's at the top-left. Without a screen the conversion is the identity flip over height 0.
Rect toYUp(const QRectF& qt);
QRectF fromYUp(const Rect& r);
// Whole pixels for a window: the origin rounded, the size rounded up so that no measured text is
// cut off.
QRect toPixels(const QRectF& r);

// The screens Qt knows, primary first, converted to y-up coordinates.
class QtScreens final : public Screens {
  public:
    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
};

// The main screen's visible frame as the mode indicator wants it; nothing without a screen.
std::optional<BadgeRect> mainVisibleFrame();

// The panel's font at a given pixel size: the application's font family, so that measuring and
// drawing agree. The panel's sizes are logical pixels, hence pixel sizes rather than points.
QFont panelFont(double pixelSize);

// Widths through QFontMetricsF in the panel's font, the same font the panel draws with.
class QtTextMeasurer final : public TextMeasurer {
  public:
    double width(std::string_view utf8, double pointSize) const override;
};

// Whether a compositing manager runs, so that translucent windows are drawn as such. Always true
// off X11 (the offscreen platform composes into its own images).
bool windowsCanBeTranslucent();

// Whether the desktop asks for a dark look. Qt 6.4 cannot tell, so the desktop portal's
// "color-scheme" setting is read over D-Bus (1 = prefer dark); without a portal the palette's
// window colour decides. `changed` fires when the portal reports a change.
class SystemAppearance : public QObject {
    Q_OBJECT
  public:
    explicit SystemAppearance(QObject* parent = nullptr);
    bool isDark() const;

  signals:
    void changed();

  private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    std::optional<bool> portalDark_;
};

}  // namespace tavo::fe
