#pragma once
// The Shift tap that switches between Chinese and English. A tap counts on release when nothing
// else went down while Shift was held, no other modifier is held and there is no composition or
// panel it could be meant for. The mode decides how many taps it takes: one, two within an
// interval, or none.
#include <cstdint>
#include <functional>
#include <string>

namespace tavo::fe {

class Preferences;

struct ShiftToggleSettings {
    std::string mode;      // "off", "single" or "double"; any other text leaves it to `enabled`
    bool enabled = false;  // the older on/off switch
    std::int64_t doubleTapInterval = 0;  // milliseconds as stored; see doubleTapSeconds()
};

// The settings as the preferences hold them now.
ShiftToggleSettings shiftToggleSettings(const Preferences& preferences);

// Main thread only.
class ShiftToggle {
  public:
    // `settings` is asked at each release, so a changed preference counts from the next tap.
    explicit ShiftToggle(std::function<ShiftToggleSettings()> settings)
        : settings_(std::move(settings)) {}

    // How far apart two releases may be to make a double tap: the stored milliseconds, where 0
    // means the default of 400 and anything else is held within 200..1000.
    static double doubleTapSeconds(std::int64_t stored);

    // A key went down: it spoils the tap in progress and a double tap waiting for its second.
    void keyDown();
    // A change of the modifiers (`modifiers` as after the change) at `now`, in seconds.
    // `hasContent`: a composition or the panel is open. True when this completes a toggle.
    bool modifiersChanged(std::uint32_t modifiers, bool hasContent, double now);

  private:
    bool released(bool othersHeld, bool hasContent, double now);

    std::function<ShiftToggleSettings()> settings_;
    bool shiftWasDown_ = false;
    bool keyDownSinceShift_ = false;
    // The release that may start a double tap; 0 when none.
    double lastReleaseTime_ = 0;
};

}  // namespace tavo::fe
