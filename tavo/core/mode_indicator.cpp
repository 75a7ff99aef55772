/*
 * Sizes and places the mode badge from the preferences and runs its life on the event loop. A
 * queued show draws it at full opacity, a one-shot timer after visibleSeconds starts a repeating
 * fade timer, and each tick lowers the alpha until the badge hides. Each show cancels both timers
 * first, so a second switch restarts the visible period instead of letting an old fade carry on.
 */
#include "core/mode_indicator.h"

#include "core/preferences.h"

namespace tavo::fe {

BadgeMetrics badgeMetrics(std::string_view size) {
    if (size == "small") return {28, 80};
    if (size == "large") return {56, 160};
    // Empty or unknown size names get the medium metrics.
    return {42, 120};
}

std::pair<double, double> badgeOrigin(std::string_view position, double side,
                                      const BadgeRect& frame) {
    // The frame is y-up: top corners subtract the side and margin from maxY, bottom corners add
    // the margin to minY. For example, topLeft with a 120-point badge in {0, 0, 1000, 800} gives
    // (40, 640).
    constexpr double kMargin = 40;
    const double minX = frame.x;
    const double minY = frame.y;
    const double maxX = frame.x + frame.width;
    const double maxY = frame.y + frame.height;
    if (position == "topLeft") return {minX + kMargin, maxY - side - kMargin};
    if (position == "topRight") return {maxX - side - kMargin, maxY - side - kMargin};
    if (position == "bottomLeft") return {minX + kMargin, minY + kMargin};
    if (position == "bottomRight") return {maxX - side - kMargin, minY + kMargin};
    // Centred. The same badge and frame give (440, 340).
    return {frame.x + frame.width / 2 - side / 2, frame.y + frame.height / 2 - side / 2};
}

ModeIndicator::ModeIndicator(EventLoop& loop, ModeBadge& badge, const Preferences& preferences,
                             std::function<std::optional<BadgeRect>()> visibleFrame)
    : loop_(loop),
      badge_(badge),
      preferences_(preferences),
      visibleFrame_(std::move(visibleFrame)),
      self_(std::make_shared<ModeIndicator*>(this)) {}

ModeIndicator::~ModeIndicator() = default;

void ModeIndicator::show(std::string text, bool english) {
    std::weak_ptr<ModeIndicator*> weak = self_;
    // The text moves into the task, and the weak pointer is checked on the loop. A show posted
    // after the indicator is destroyed therefore does nothing.
    loop_.post([weak, text = std::move(text), english] {
        if (auto self = weak.lock()) (*self)->showNow(text, english);
    });
}

void ModeIndicator::showNow(const std::string& text, bool english) {
    fadeTimer_.cancel();
    hideWorkItem_.cancel();
    BadgeMetrics metrics =
        badgeMetrics(preferences_.stringForKey(prefkey::modeIndicatorSize).value_or(""));
    std::string position = preferences_.stringForKey(prefkey::modeIndicatorPosition).value_or("");

    badge_.ensurePanel(metrics.side);
    hasPanel_ = true;
    alpha_ = 1.0;
    badge_.setAlpha(alpha_);
    badge_.setContent(text, english, metrics.fontSize);
    if (std::optional<BadgeRect> frame = visibleFrame_ ? visibleFrame_() : std::nullopt) {
        auto [x, y] = badgeOrigin(position, metrics.side, *frame);
        badge_.moveTo(x, y);
    }
    if (!badge_.isVisible()) badge_.show();
    hideWorkItem_ = loop_.singleShot(visibleSeconds, [this] { startFade(); });
}

void ModeIndicator::startFade() {
    // Does nothing until showNow has ensured a panel.
    if (!hasPanel_) return;
    fadeTimer_ = loop_.repeating(fadeTick, [this] { onFadeTick(); });
}

void ModeIndicator::onFadeTick() {
    // At 0.06 per tick the alpha first reaches zero or below on the 17th tick (1 − 17 × 0.06 =
    // −0.02), about 0.27 s at 0.016 s a tick.
    alpha_ -= fadeStep;
    if (alpha_ <= 0) {
        badge_.hide();
        // The hidden badge is reset to full alpha and the repeating timer is stopped, ending the
        // fade.
        alpha_ = 1.0;
        badge_.setAlpha(alpha_);
        fadeTimer_.cancel();
        return;
    }
    badge_.setAlpha(alpha_);
}

}  // namespace tavo::fe
