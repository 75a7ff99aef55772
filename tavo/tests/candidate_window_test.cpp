/*
 * Checks where placeCandidatePanel puts a panel of a given size next to a caret across fake
 * screens, and how CandidateWindow drives a panel window through show(). FakePanelWindow keeps the
 * frame and visibility it is given and logs each call in order, so tests can compare exact call
 * sequences. The fixture wires that panel, two fake screens, the fake measurer, a log sink and a
 * settable appearance string into one CandidateWindow.
 */
#include "core/candidate_window.h"

#include <gtest/gtest.h>

#include "platform/fakes/fakes.h"
#include "tests/candidate_fixtures.h"

namespace tavo::fe {
namespace {

using test::plain;

// Two screens side by side; the left one has a 25 high dock at the bottom and a menu bar.
FakeScreens twoScreens() {
    FakeScreens s;
    // Each screen has a frame and a visible frame. The left one's visible frame starts 25 up and
    // is 850 high, leaving the bottom 25 unusable.
    s.list = {{{0, 0, 1440, 900}, {0, 25, 1440, 850}},
              {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}}};
    return s;
}

TEST(PlaceCandidatePanel, ClampsToTheCaretsScreen) {
    FakeScreens screens = twoScreens();
    struct Case {
        const char* name;
        Rect caret;
        Point origin;
    };
    // Coordinates grow upward and the caret's y is its bottom. The panel goes 4 below it, as 500 -
    // 40 - 4 = 456, unless that leaves the visible frame; then it goes 4 above the caret's top, as
    // 50 + 18 + 4 = 72. Horizontally it stays 8 inside the right edge and 4 inside the left.
    const Case cases[] = {
        {"below the caret", {300, 500, 2, 18}, {300, 500 - 40 - 4}},
        {"above at the bottom", {300, 50, 2, 18}, {300, 50 + 18 + 4}},
        {"pulled left at the right edge", {1400, 500, 2, 18}, {1440 - 200 - 8, 456}},
        {"inside at the left edge", {-50, 500, 2, 18}, {0 + 4, 456}},
        {"second screen", {3300, 500, 2, 18}, {3360 - 200 - 8, 456}},
        {"second screen bottom", {2000, 20, 2, 18}, {2000, 42}},
        // Off every screen: the main screen's visible frame clamps it.
        {"nowhere", {5000, 5000, 2, 18}, {1440 - 200 - 8, 5000 - 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto place = placeCandidatePanel(c.caret, {200, 40}, screens);
        EXPECT_EQ(place.frame, (Rect{c.origin.x, c.origin.y, 200, 40}));
        EXPECT_TRUE(place.screen.has_value());
    }
}

TEST(PlaceCandidatePanel, WithoutMainScreenTheFirstClampsAndWithoutScreensNothingDoes) {
    FakeScreens screens = twoScreens();
    screens.mainIndex.reset();
    auto place = placeCandidatePanel({5000, 5000, 2, 18}, {200, 40}, screens);
    EXPECT_EQ(place.frame.x, 1440 - 200 - 8);
    EXPECT_EQ(*place.screen, screens.list[0]);

    FakeScreens none;
    none.mainIndex.reset();
    place = placeCandidatePanel({5000, -100, 2, 18}, {200, 40}, none);
    // With no screen neither axis is clamped: the panel simply sits 4 below the caret at -100 - 40
    // - 4 = -144.
    EXPECT_EQ(place.frame, (Rect{5000, -144, 200, 40}));
    EXPECT_FALSE(place.screen.has_value());
}

// Records what the candidate window asks of the toolkit; `drift` is where a window manager puts a
// window it is asked to place the first time.
class FakePanelWindow : public PanelWindow {
  public:
    Rect current{0, 0, 400, 200};
    bool visible = false;
    std::optional<Point> drift;
    std::vector<std::string> calls;
    std::shared_ptr<const CandidateView> content;
    std::optional<Appearance> forced;

    Rect frame() const override { return current; }
    bool isVisible() const override { return visible; }
    void setContent(std::shared_ptr<const CandidateView> v, std::optional<Appearance> f) override {
        content = std::move(v);
        forced = f;
        calls.push_back("content");
    }
    void setFrame(Rect f, bool display) override {
        current = f;
        // The drift replaces only the first frame set after it is armed, so the corrective frame
        // that follows lands where asked.
        if (drift) {
            current.x = drift->x;
            current.y = drift->y;
            drift.reset();
        }
        calls.push_back(display ? "frame" : "frame-quiet");
    }
    void animateFrame(Rect f, double seconds) override {
        current = f;
        calls.push_back("animate " + std::to_string(seconds).substr(0, 4));
    }
    void orderFront() override {
        visible = true;
        calls.push_back("front");
    }
    void orderOut() override {
        visible = false;
        calls.push_back("out");
    }
};

class CandidateWindowTest : public testing::Test {
  protected:
    FakeScreens screens = twoScreens();
    FakeTextMeasurer measurer;
    FakePanelWindow panel;
    std::vector<std::string> log;
    std::string appearance = "system";
    CandidateWindow window{panel, screens, measurer,
                           [this](std::string_view line) { log.emplace_back(line); },
                           [this] { return appearance; }};
    std::vector<Candidate> page{plain("你好"), plain("你")};  // items 59 and 43 wide
};

TEST_F(CandidateWindowTest, FirstShowPlacesThenShows) {
    window.show(CandidatePage(page, 9), {300, 500, 2, 18}, true);
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"content", "frame", "front"}));
    // The width is the row's 59 + 43 + 2 plus 16 more, placed 4 below the caret at y 456.
    EXPECT_EQ(panel.current, (Rect{300, 456, 59 + 43 + 2 + 16, 40}));
    ASSERT_NE(window.view(), nullptr);
    EXPECT_EQ(panel.content, window.view());
    EXPECT_EQ(panel.forced, std::nullopt);
    EXPECT_TRUE(log.empty());
}

TEST_F(CandidateWindowTest, VisiblePanelAnimatesOnlyWhenAskedAndStaysOnItsScreen) {
    window.show(CandidatePage(page, 9), {300, 500, 2, 18}, false);
    panel.calls.clear();
    appearance = "dark";
    CandidatePage grid(page, 9, true);
    grid.select(1);
    window.show(grid, {320, 500, 2, 18}, true);
    // A visible panel is not ordered front again. Asking to animate moves it over 0.15 seconds,
    // while the later show without animation sets the frame directly.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"content", "animate 0.15"}));
    EXPECT_EQ(panel.forced, Appearance::dark);
    // Two candidates in nine grid columns fill one row: 9 * 59 + 8 * 2 wide plus 16, and 28 + 12
    // high.
    EXPECT_EQ(panel.current, (Rect{320, 456, 9 * 59 + 8 * 2 + 16, 28 + 12}));  // one grid row

    panel.calls.clear();
    CandidatePage row(page, 9);
    row.select(1);
    window.show(row, {330, 500, 2, 18}, false);
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"content", "frame"}));
}

TEST_F(CandidateWindowTest, MovingToAnotherScreenHidesFirst) {
    window.show(CandidatePage(page, 9), {300, 500, 2, 18}, false);
    panel.calls.clear();
    window.show(CandidatePage(page, 9), {2000, 500, 2, 18}, true);
    // Reaching another screen hides the panel before the new frame is set and shows it again
    // after.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"content", "out", "frame", "front"}));
    EXPECT_EQ(panel.current.x, 2000);
}

TEST_F(CandidateWindowTest, DriftIsLoggedAndReapplied) {
    panel.drift = Point{310.5, 440};
    window.show(CandidatePage(page, 9), {300, 500, 2, 18}, false);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "candidate window drifted after show: target=(300.0, 456.0) actual=(310.5, 440.0) "
              "dx=10.5 dy=16.0, re-applying");
    // The correcting frame is set without display, after the panel is already in front.
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"content", "frame", "front", "frame-quiet"}));
    EXPECT_EQ(panel.current.origin(), (Point{300, 456}));
}

TEST_F(CandidateWindowTest, SmallDriftIsTolerated) {
    // An offset of 5 in each direction is neither logged nor corrected.
    panel.drift = Point{305, 451};
    window.show(CandidatePage(page, 9), {300, 500, 2, 18}, false);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(panel.calls.back(), "front");
}

}  // namespace
}  // namespace tavo::fe
