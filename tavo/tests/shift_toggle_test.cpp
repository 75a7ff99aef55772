/*
 * Plays scripted Shift presses, releases, other keys and pauses against a ShiftToggle and checks
 * which releases toggle it. The cases cover each mode, the double-tap interval, Command held, and
 * an open composition or panel. Settings come from a provider the toggle calls. The clock is a
 * plain number passed into each modifiersChanged call, so time moves only on "wait:" steps.
 */
#include "core/shift_toggle.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/key_event.h"

namespace tavo::fe {
namespace {

// Plays `script` on a toggle and returns one character per Shift release: 'T' when it toggled,
// '.' when not. Words: "tap" (Shift down and up), "tap+cmd" (the release with Command held),
// "tap+content" (a composition or panel open at the release), "down", "up", "key" (a key-down),
// "wait:<seconds>".
std::string play(const ShiftToggleSettings& settings, const std::string& script) {
    // The provider captures settings by reference, so the settings must outlive the toggle; here
    // both live for the whole call.
    ShiftToggle toggle([&settings] { return settings; });
    using namespace ModifierMask;
    // Far from 0, which means "no release waiting for its pair".
    double now = 1000;
    std::string out;
    auto release = [&](std::uint32_t held, bool content) {
        out += toggle.modifiersChanged(held, content, now) ? 'T' : '.';
    };
    std::istringstream words(script);
    for (std::string w; words >> w;) {
        if (w == "tap" || w == "tap+cmd" || w == "tap+content") {
            // For "tap+cmd", Command stays in the mask at both the press and the release.
            const std::uint32_t held = w == "tap+cmd" ? command : 0;
            // A press never toggles; only the release decides.
            EXPECT_FALSE(toggle.modifiersChanged(shift | held, false, now));
            release(held, w == "tap+content");
        } else if (w == "down") {
            EXPECT_FALSE(toggle.modifiersChanged(shift, false, now));
        } else if (w == "up") {
            release(0, false);
        } else if (w == "key") {
            toggle.keyDown();
        } else if (w.starts_with("wait:")) {
            now += std::stod(w.substr(5));
        } else {
            ADD_FAILURE() << "unknown step " << w;
        }
    }
    return out;
}

struct Case {
    const char* name;
    ShiftToggleSettings settings;
    const char* script;
    const char* toggles;
};

TEST(ShiftToggle, TapsToggleByModeIntervalAndWhatHappenedMeanwhile) {
    // The fields are the mode text, the older on/off switch and the stored interval in
    // milliseconds.
    const ShiftToggleSettings single{"single", false, 0};
    const ShiftToggleSettings twice{"double", false, 400};
    // In double mode a toggle uses up its pair, so a third quick tap only starts a new pair. An
    // unknown mode text falls back to the older switch, which "single" and "off" ignore.
    const Case cases[] = {
        {"single: a tap toggles", single, "tap", "T"},
        {"single: every tap toggles", single, "tap wait:5 tap", "TT"},
        {"single: a long press still toggles", single, "down wait:10 up", "T"},
        {"single: a key while Shift is down spoils it", single, "down key up", "."},
        {"single: a key before the press does not", single, "key tap", "T"},
        {"single: Command held at the release", single, "tap+cmd", "."},
        {"single: a composition or panel open", single, "tap+content", "."},
        {"off: never", {"off", true, 0}, "tap wait:0.1 tap", ".."},
        {"double: 0.3 s apart", twice, "tap wait:0.3 tap", ".T"},
        {"double: too slow at 0.5 s", twice, "tap wait:0.5 tap", ".."},
        {"double: a slow pair, then a quick one", twice, "tap wait:0.5 tap wait:0.2 tap", "..T"},
        {"double: a key between the taps", twice, "tap key wait:0.1 tap", ".."},
        {"double: a toggle starts a new pair", twice, "tap wait:0.1 tap wait:0.1 tap", ".T."},
        {"double: a spoiled tap does not start a pair", twice, "tap+cmd wait:0.1 tap", ".."},
        {"double: interval 0 means 400 ms", {"double", false, 0}, "tap wait:0.39 tap", ".T"},
        {"double: interval 50 means 200 ms", {"double", false, 50}, "tap wait:0.25 tap", ".."},
        {"double: interval 5000 means 1 s", {"double", false, 5000}, "tap wait:0.95 tap", ".T"},
        {"another mode text: the older switch on", {"", true, 0}, "tap", "T"},
        {"another mode text: the older switch off", {"x", false, 0}, "tap", "."},
        {"single ignores the older switch", {"single", false, 0}, "tap", "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.settings, c.script), c.toggles);
    }
}

TEST(ShiftToggle, TheStoredIntervalIsHeldWithinItsRange) {
    // Stored milliseconds are clamped to 200 through 1000 and returned in seconds, with 0 read as
    // 400: -3 and 50 become 0.2, and 5000 becomes 1.0.
    const std::pair<std::int64_t, double> cases[] = {
        {0, 0.4},   {-3, 0.2},    {50, 0.2},   {200, 0.2},  {201, 0.201},
        {400, 0.4}, {999, 0.999}, {1000, 1.0}, {5000, 1.0},
    };
    for (auto [stored, seconds] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_DOUBLE_EQ(ShiftToggle::doubleTapSeconds(stored), seconds);
    }
}

}  // namespace
}  // namespace tavo::fe
