/*
 * Decides when a Shift release switches the input mode. modifiersChanged() follows Shift's press
 * and release edges, keyDown() marks any key typed while Shift is held, and released() reads the
 * settings afresh and applies the single-tap or double-tap rule. For a double tap, the time of an
 * unpaired lone release is kept until a second one, a key press or a completed toggle clears it.
 */
#include "core/shift_toggle.h"

#include "core/preferences.h"
#include "platform/key_event.h"

namespace tavo::fe {

ShiftToggleSettings shiftToggleSettings(const Preferences& preferences) {
    return {preferences.stringForKey(prefkey::shiftToggleMode).value_or(""),
            preferences.boolForKey(prefkey::shiftToggleEnabled),
            preferences.intForKey(prefkey::shiftDoubleClickInterval)};
}

double ShiftToggle::doubleTapSeconds(std::int64_t stored) {
    std::int64_t ms = stored;
    if (ms == 0) {
        // Worked values: stored 0 gives 0.4 s, 150 gives 0.2, 650 gives 0.65 and 5000 gives 1.0;
        // negative values also become 0.2.
        ms = 400;
    } else if (ms > 999) {
        ms = 1000;
    } else if (ms < 201) {
        ms = 200;
    }
    return static_cast<double>(ms) / 1000.0;
}

void ShiftToggle::keyDown() {
    keyDownSinceShift_ = true;
    lastReleaseTime_ = 0;
}

bool ShiftToggle::modifiersChanged(std::uint32_t modifiers, bool hasContent, double now) {
    const bool shiftDown = (modifiers & ModifierMask::shift) != 0;
    bool toggle = false;
    if (shiftWasDown_ && !shiftDown) {
        toggle = released((modifiers & ModifierMask::others) != 0, hasContent, now);
    } else if (!shiftWasDown_ && shiftDown) {
        keyDownSinceShift_ = false;
    }
    shiftWasDown_ = shiftDown;
    return toggle;
}

bool ShiftToggle::released(bool othersHeld, bool hasContent, double now) {
    // The flag is cleared before the settings are read, so the next Shift press starts clean even
    // when the mode is off.
    const bool hadKey = keyDownSinceShift_;
    const bool alone = !othersHeld && !hasContent && !hadKey;
    keyDownSinceShift_ = false;
    const ShiftToggleSettings settings = settings_();
    if (settings.mode == "off") return false;
    // For modes other than off and double, a lone tap toggles when the mode is single, and
    // otherwise only when the older switch is on.
    if (settings.mode != "double") return alone && (settings.mode == "single" || settings.enabled);

    bool toggle = false;
    if (alone) {
        // When nothing is armed, lastReleaseTime_ is 0, so the gap is now itself and, for any now
        // beyond the interval, the tap only arms. A release that is not alone leaves an armed tap
        // in place.
        if (now - lastReleaseTime_ <= doubleTapSeconds(settings.doubleTapInterval)) {
            toggle = true;
            lastReleaseTime_ = 0;
        } else {
            lastReleaseTime_ = now;
        }
    }
    return toggle;
}

}  // namespace tavo::fe
