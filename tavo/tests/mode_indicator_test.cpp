/*
 * Checks the mode badge: how size and position preference texts become a side, a font size and a
 * corner of the visible screen frame, and how ModeIndicator draws the badge on the event loop,
 * holds it fully opaque for a second and then fades it tick by tick. The fixture wires a fake
 * loop, preferences with no file and a fake badge, with a screen getter the tests can clear. Time
 * moves only through the loop's advance and runPending, so every timing here is exact.
 */
#include "core/mode_indicator.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/preferences.h"
#include "platform/fakes/fake_event_loop.h"
#include "platform/fakes/fake_platform.h"

namespace tavo::fe {
namespace {

TEST(BadgePlacement, SizesAndCornersFollowThePreferenceTexts) {
    const BadgeRect frame{0, 0, 1440, 875};
    struct Case {
        std::string size;
        std::string position;
        double side, font, x, y;
    };
    // Origins count up from the bottom with a margin of 40: large bottomRight gives x = 1440 − 160
    // − 40 = 1240 and y = 40, small topLeft gives y = 875 − 80 − 40 = 755, and center gives ((1440
    // − 120) / 2, (875 − 120) / 2) = (660, 377.5); the unknown texts huge and middle fall back to
    // medium and center.
    const Case cases[] = {
        {"large", "bottomRight", 160, 56, 1240, 40}, {"small", "topLeft", 80, 28, 40, 755},
        {"medium", "topRight", 120, 42, 1280, 715},  {"medium", "bottomLeft", 120, 42, 40, 40},
        {"medium", "center", 120, 42, 660, 377.5},   {"huge", "middle", 120, 42, 660, 377.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + " " + c.position);
        BadgeMetrics metrics = badgeMetrics(c.size);
        EXPECT_EQ(metrics.side, c.side);
        EXPECT_EQ(metrics.fontSize, c.font);
        EXPECT_EQ(badgeOrigin(c.position, metrics.side, frame), std::make_pair(c.x, c.y));
    }
    // A visible frame that does not start at the origin (a second screen, a menu bar).
    EXPECT_EQ(badgeOrigin("bottomLeft", 80, BadgeRect{-1920, 25, 1920, 1055}),
              std::make_pair(-1880.0, 65.0));
}

class ModeIndicatorTest : public ::testing::Test {
  protected:
    FakeEventLoop loop;
    NotificationCenter center;
    Preferences prefs{loop, center, std::nullopt, nullptr};
    FakeModeBadge badge;
    // Held by value and read through the getter below, so a test can reset it to report no screen.
    std::optional<BadgeRect> screen = BadgeRect{0, 0, 1440, 875};
    ModeIndicator indicator{loop, badge, prefs, [this] { return screen; }};
};

TEST_F(ModeIndicatorTest, ShowsForASecondThenFadesInAboutSeventeenTicks) {
    prefs.setModeIndicatorSize(ModeIndicatorSize::large);
    prefs.setModeIndicatorPosition(ModeIndicatorPosition::bottomRight);
    indicator.show("中", false);
    EXPECT_FALSE(badge.visible);  // queued, not drawn inside the call
    loop.runPending();
    EXPECT_TRUE(badge.visible);
    EXPECT_EQ(badge.text, "中");
    EXPECT_EQ(badge.fontSize, 56);
    EXPECT_EQ(badge.side, 160);
    EXPECT_EQ(std::make_pair(badge.x, badge.y), std::make_pair(1240.0, 40.0));
    EXPECT_EQ(badge.alpha, 1);

    loop.advance(1.0);
    EXPECT_EQ(badge.alpha, 1);
    // Each 16 ms tick takes 0.06 off alpha, so after 16 ticks it is 0.04 and the 17th reaches zero
    // and hides the badge.
    loop.advance(0.016);
    EXPECT_NEAR(badge.alpha, 0.94, 1e-9);
    loop.advance(0.016 * 15);
    EXPECT_TRUE(badge.visible);
    loop.advance(0.016);
    EXPECT_FALSE(badge.visible);
    EXPECT_EQ(badge.alpha, 1);  // ready for the next show
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(ModeIndicatorTest, ASecondSwitchRestartsTheSecondAndCancelsAFade) {
    indicator.show("中", false);
    loop.advance(0.5);
    // Restarts the one-second hold from 0.5, so at 1.4 the badge is still opaque and the fade only
    // begins after 1.5.
    indicator.show("EN", true);
    loop.advance(0.9);
    EXPECT_EQ(badge.text, "EN");
    EXPECT_TRUE(badge.english);
    EXPECT_EQ(badge.alpha, 1);
    loop.advance(0.1 + 0.016 * 5);
    EXPECT_LT(badge.alpha, 1);
    // Mid-fade: a show brings it back to full and starts over.
    indicator.show("中", false);
    loop.runPending();
    EXPECT_EQ(badge.alpha, 1);
    loop.advance(0.99);
    EXPECT_EQ(badge.alpha, 1);
    EXPECT_TRUE(badge.visible);
    EXPECT_EQ(badge.showCount, 1);  // never hidden in between, so never shown again
}

TEST_F(ModeIndicatorTest, ANewSizeReplacesThePanelAndNoScreenKeepsThePlace) {
    indicator.show("中", false);
    loop.runPending();
    auto placed = std::make_pair(badge.x, badge.y);
    prefs.setModeIndicatorSize(ModeIndicatorSize::small);
    // With no screen the badge keeps the origin it had, even though its side changed.
    screen.reset();
    indicator.show("EN", true);
    loop.runPending();
    EXPECT_EQ(badge.panelsCreated, 2);
    EXPECT_EQ(badge.side, 80);
    EXPECT_EQ(std::make_pair(badge.x, badge.y), placed);
    EXPECT_TRUE(badge.visible);
}

TEST(ModeIndicator, ShowsQueuedFromAnotherThreadRunOnTheLoopAndDieWithTheIndicator) {
    FakeEventLoop loop;
    NotificationCenter center;
    Preferences prefs{loop, center, std::nullopt, nullptr};
    FakeModeBadge badge;
    auto indicator = std::make_unique<ModeIndicator>(loop, badge, prefs, [] {
        return BadgeRect{0, 0, 800, 600};
    });
    std::thread other([&] { indicator->show("EN", true); });
    other.join();
    loop.runPending();
    EXPECT_EQ(badge.text, "EN");

    indicator->show("中", false);
    // The show queued just before is dropped with the indicator: the badge keeps EN and no timer
    // is left.
    indicator.reset();
    loop.advance(5);
    EXPECT_EQ(badge.text, "EN");
    EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace tavo::fe
