#pragma once
// The badge that says which mode the user just switched to ("中" or "EN"), shown for a second
// and then faded out.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/event_loop.h"
#include "platform/mode_badge.h"

namespace tavo::fe {

class Preferences;

struct BadgeMetrics {
    double fontSize;
    double side;
};

// "small" 28/80, "large" 56/160, anything else "medium" 42/120.
BadgeMetrics badgeMetrics(std::string_view size);
// Where the bottom-left corner of a `side`-point badge goes in the visible frame `frame` for the
// position name ("center" when unrecognised): centred, or 40 points in from a corner.
std::pair<double, double> badgeOrigin(std::string_view position, double side,
                                      const BadgeRect& frame);

// One per process.
class ModeIndicator {
  public:
    static constexpr double visibleSeconds = 1.0;
    static constexpr double fadeTick = 0.016;
    static constexpr double fadeStep = 0.06;

    // `visibleFrame` gives the main screen's visible frame, or nothing when there is no screen
    // (the badge then stays where it was). All must outlive the indicator.
    ModeIndicator(EventLoop& loop, ModeBadge& badge, const Preferences& preferences,
                  std::function<std::optional<BadgeRect>()> visibleFrame);
    ~ModeIndicator();
    ModeIndicator(const ModeIndicator&) = delete;
    ModeIndicator& operator=(const ModeIndicator&) = delete;

    // Shows `text` at full opacity, then fades it out 1 s later; a new show restarts both. Any
    // thread: the work is queued on the main loop.
    void show(std::string text, bool english);

  private:
    void showNow(const std::string& text, bool english);
    void startFade();
    void onFadeTick();

    EventLoop& loop_;
    ModeBadge& badge_;
    const Preferences& preferences_;
    std::function<std::optional<BadgeRect>()> visibleFrame_;
    Timer hideWorkItem_;
    Timer fadeTimer_;
    double alpha_ = 1.0;
    bool hasPanel_ = false;
    // Queued shows hold a weak reference, so one that runs after the indicator is gone does
    // nothing.
    std::shared_ptr<ModeIndicator*> self_;
};

}  // namespace tavo::fe
