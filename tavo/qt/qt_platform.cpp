/*
 * Supplies the platform services the Qt views share. Every coordinate conversion goes through
 * flipY, which reads the primary screen's geometry on each call, so results follow a changed
 * screen layout. Screens and the main visible frame are reported in y-up coordinates. Text is
 * measured in the same font the panel draws with. On X11 a compositor is detected through the
 * selection of the first screen. The dark flag comes from the desktop portal's color-scheme when
 * one answers, and otherwise from the palette.
 */
#include "qt/qt_platform.h"

#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tavo::fe {

namespace {

// Without a primary screen the empty rect makes the flip y' = -y - height.
QRect primaryGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry() : QRect();
}

// The flip is its own inverse: the same formula takes y down to y up and back.
double flipY(double y, double height) {
    // With the primary screen at y 0 and height 1080, a Qt rect at y 100 of height 50 becomes 1080
    // - 100 - 50 = 930; flipping 930 gives back 100.
    QRect p = primaryGeometry();
    return p.y() + p.height() - y - height;
}

// Both the full geometry and the area left free of panels and docks are converted.
Screen screenOf(const QScreen* s) {
    return {toYUp(s->geometry()), toYUp(s->availableGeometry())};
}

}  // namespace

Rect toYUp(const QRectF& qt) {
    return {qt.x(), flipY(qt.y(), qt.height()), qt.width(), qt.height()};
}

QRectF fromYUp(const Rect& r) {
    return {r.x, flipY(r.y, r.height), r.width, r.height};
}

QRect toPixels(const QRectF& r) {
    return QRect(qRound(r.x()), qRound(r.y()), int(std::ceil(r.width() - 1e-9)),
                 int(std::ceil(r.height() - 1e-9)));
}

std::vector<Screen> QtScreens::screens() const {
    std::vector<Screen> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) result.push_back(screenOf(primary));
    // The primary screen was added first, so it is skipped here and not listed twice.
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s != primary) result.push_back(screenOf(s));
    }
    return result;
}

std::optional<Screen> QtScreens::mainScreen() const {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return std::nullopt;
    return screenOf(primary);
}

std::optional<BadgeRect> mainVisibleFrame() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return std::nullopt;
    Rect v = toYUp(primary->availableGeometry());
    return BadgeRect{v.x, v.y, v.width, v.height};
}

QFont panelFont(double pixelSize) {
    QFont font = QGuiApplication::font();
    // The size is truncated, so 13.7 becomes 13.
    font.setPixelSize(int(pixelSize));
    return font;
}

// The size passed is used as a pixel size through panelFont, as the panel draws; a negative
// advance counts as 0.
double QtTextMeasurer::width(std::string_view utf8, double pointSize) const {
    QFontMetricsF metrics(panelFont(pointSize));
    return std::max(
        0.0, metrics.horizontalAdvance(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))));
}

bool windowsCanBeTranslucent() {
    // Outside X11, or before a QGuiApplication exists, translucency is assumed; on X11 without a
    // connection it is not.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != "xcb") return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH).
    const char* name = "_NET_WM_CM_S0";
    // Only screen 0's compositor selection is checked. Both replies are malloc'd by xcb and freed
    // with free.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    if (atom == nullptr) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    bool composited = owner != nullptr && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return composited;
}

namespace {
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrap(QVariant v) {
    // Unwraps as many QDBusVariant layers as there are.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
        v = v.value<QDBusVariant>().variant();
    }
    return v;
}
}  // namespace

SystemAppearance::SystemAppearance(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus or a portal, portalDark_ stays empty and no change signal is
    // connected, so isDark uses the palette.
    if (!bus.isConnected()) return;
    QDBusInterface settings(kPortalService, kPortalPath, kSettingsInterface, bus);
    if (!settings.isValid()) return;
    // A missing portal must not hold up the first panel for long.
    settings.setTimeout(300);
    QDBusReply<QDBusVariant> reply =
        settings.call("Read", "org.freedesktop.appearance", "color-scheme");
    // Any value read sets portalDark_: 1 means dark and anything else light, after which the
    // palette is no longer consulted.
    if (reply.isValid()) portalDark_ = unwrap(reply.value().variant()).toUInt() == 1;
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, "SettingChanged", this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

bool SystemAppearance::isDark() const {
    if (portalDark_) return *portalDark_;
    // A window colour with lightness below 128, on 0–255, counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void SystemAppearance::onSettingChanged(const QString& group, const QString& key,
                                        const QDBusVariant& value) {
    // Other settings are ignored; changed fires only for the color-scheme key.
    if (group != "org.freedesktop.appearance" || key != "color-scheme") return;
    portalDark_ = unwrap(value.variant()).toUInt() == 1;
    emit changed();
}

}  // namespace tavo::fe
