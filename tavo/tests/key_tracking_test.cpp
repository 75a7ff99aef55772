// The part of key translation the IBus and fcitx5 hosts share: the modifier keys' own bits, Shift
// tracked per key, and releases paired with consumed presses.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/key_tracking.h"

namespace tavo::fe {
namespace {

constexpr std::uint32_t kShift = ModifierMask::shift;
constexpr std::uint32_t kControl = ModifierMask::control;

TEST(KeyTracking, ModifierKeysSetTheirOwnBit) {
    const struct {
        const char* what;
        std::uint32_t before;
        std::uint32_t own;
        bool release;
        std::uint32_t after;
    } cases[] = {
        {"Control press adds its bit", 0, kControl, false, kControl},
        {"Control release removes it", kControl, kControl, true, 0},
        {"Super release keeps Control", kControl | ModifierMask::command, ModifierMask::command,
         true, kControl},
        {"Caps Lock changes nothing", kControl, 0, false, kControl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModifierKeyTracker tracker;
        const KeyEvent e =
            tracker.modifierChanged(KeyCode::unmapped, c.before, c.own, ShiftKey::none, c.release);
        EXPECT_EQ(e.kind, KeyEventKind::flagsChanged);
        EXPECT_EQ(e.modifiers, c.after);
    }
}

// Shift's state comes from the Shift keys seen, whatever the state says: one tap per press and
// release whether the release carries the Shift bit (X11) or not (Wayland), and holding the other
// Shift key keeps Shift down.
TEST(KeyTracking, ShiftKeysAreTrackedApart) {
    struct Step {
        ShiftKey key;
        std::uint32_t before;
        bool release;
        bool shiftAfter;
    };
    const std::vector<Step> steps = {
        {ShiftKey::left, 0, false, true},     {ShiftKey::left, kShift, true, false},
        {ShiftKey::right, 0, false, true},    {ShiftKey::right, 0, true, false},
        {ShiftKey::left, 0, false, true},     {ShiftKey::right, kShift, false, true},
        {ShiftKey::left, kShift, true, true}, {ShiftKey::right, kShift, true, false},
    };
    ModifierKeyTracker tracker;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        const KeyEvent e =
            tracker.modifierChanged(KeyCode::unmapped, s.before, kShift, s.key, s.release);
        EXPECT_EQ(e.has(kShift), s.shiftAfter);
    }
    // After a reset a Shift release whose press went elsewhere says no Shift.
    tracker.modifierChanged(KeyCode::unmapped, 0, kShift, ShiftKey::right, false);
    tracker.reset();
    EXPECT_FALSE(tracker.modifierChanged(KeyCode::unmapped, kShift, kShift, ShiftKey::left, true)
                     .has(kShift));
}

TEST(KeyTracking, ReleasesFollowTheirPressByKeycode) {
    ReleaseFilter filter;
    filter.pressed(12, true);  // Shift+3 consumed as numbersign…
    filter.pressed(57, false);
    EXPECT_TRUE(filter.released(12));   // …and its release is consumed too
    EXPECT_FALSE(filter.released(12));  // only once
    EXPECT_FALSE(filter.released(57));
    EXPECT_FALSE(filter.released(38));  // never pressed here (focus moved in)
    // A press passed after one consumed on the same key (auto-repeat ending a composition).
    filter.pressed(65, true);
    filter.pressed(65, false);
    EXPECT_FALSE(filter.released(65));
    filter.pressed(65, true);
    filter.clear();
    EXPECT_FALSE(filter.released(65));
}

}  // namespace
}  // namespace tavo::fe
