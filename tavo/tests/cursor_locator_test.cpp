/*
 * Tests how CursorLocator picks a caret rectangle for the frontmost application. It reads the
 * input client's caret and the focused accessibility element, and compares the two through
 * AppDetector to verify or distrust the client per application. It adjusts rects for
 * Chromium-style and WPS apps from the front window, and falls back to the last known rect and
 * then to a point on a screen's visible frame. The fixture wires fake workspace, accessibility,
 * window list and screens into one locator, records untrusted apps in a set through two callbacks
 * and collects every log line. Rects are bottom-left based on a 900-high main screen;
 * accessibility and the window list report top-left ones, which topLeft produces.
 */
#include "core/cursor_locator.h"

#include <gtest/gtest.h>

#include "platform/fakes/fakes.h"

namespace tavo::fe {
namespace {

// Process ID of the frontmost editor: accessibility elements are looked up under it, and the
// window list must match it (it appears as a literal 42 in the window-list cases).
constexpr long kEditorPID = 42;

class CursorLocatorTest : public testing::Test {
  protected:
    void SetUp() override {
        // Each screen is a frame and a visible frame in bottom-left coordinates; the 900-high main
        // frame is what topLeft flips against, and the visible frame (from y 25, 850 high) is what
        // the centre-bottom fallback uses.
        screens.list = {{{0, 0, 1440, 900}, {0, 25, 1440, 850}}};
        // Gives locate an application to name in its log and a pid to look up the focused element
        // and the front window.
        workspace.frontmost = RunningApplication{"com.example.editor", kEditorPID};
    }

    // The client reports its caret (screen coordinates) for the empty range after a two-letter
    // composition.
    void imkCaret(Rect r) {
        // A marked range at 10 of length 2 ends at 12, so the caret is read from the empty range
        // {12, 0}.
        client.marked = {10, 2};
        client.rects[{12, 0}] = r;
    }
    // The focused element reports the caret at `r` (given in screen coordinates; stored top-left
    // based as accessibility reports it).
    void axCaret(Rect r, long pid = kEditorPID) {
        auto e = std::make_shared<FakeElement>();
        e->selection = CharacterRange{12, 0};
        // Accessibility asks the bounds of a one-character range at the selection's location,
        // hence the key {12, 1} rather than the selection itself.
        e->bounds[{12, 1}] = topLeft(r);
        ax.focused[pid] = e;
    }
    // Flips against the 900-high main screen in either direction: {350, 500, 2, 18} gets y = 900 −
    // 500 − 18 = 382.
    Rect topLeft(Rect r) const { return {r.x, 900 - r.y - r.height, r.width, r.height}; }
    void frontWindow(Rect screenRect, long pid = kEditorPID) {
        // The list runs front to back and its first window belongs to pid 7, so the lookup has to
        // pass over windows of other processes.
        windows.windows =
            std::vector<WindowInfo>{{7, Rect{0, 0, 50, 50}}, {pid, topLeft(screenRect)}};
    }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    FakeScreens screens;
    FakeWorkspace workspace;
    FakeAccessibility ax;
    FakeWindowList windows;
    AppDetector detector{workspace};
    // Applications the locator has marked untrusted; the two lambdas handed to the locator read
    // and extend this set.
    std::set<std::string> untrusted;
    std::vector<std::string> log;
    // Declared after every fake, the trust set and the log, so the references and this-capturing
    // lambdas it receives refer to members already constructed.
    CursorLocator locator{{workspace, ax, windows, screens},
                          detector,
                          {[this](const std::string& b) { return untrusted.contains(b); },
                           [this](const std::string& b) { untrusted.insert(b); }},
                          [this](std::string_view line) { log.emplace_back(line); }};
    FakeCaretClient client;
};

// A 50-point horizontal gap counts as agreement: the client's rect is returned, the app becomes
// verified and the rect is stored as its last known one.
TEST_F(CursorLocatorTest, CloseCaretsVerifyTheClientAtTheFirstShow) {
    imkCaret({300, 500, 2, 18});
    axCaret({350, 500, 2, 18});
    EXPECT_EQ(locator.locate(&client), (Rect{300, 500, 2, 18}));
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "locate cursor for app: com.example.editor",
                  "cursor[A2]: client caret verified (app=com.example.editor, dx=50.0 dy=0.0)"}));
    EXPECT_TRUE(detector.isClientCaretVerified("com.example.editor"));
    EXPECT_EQ(locator.lastKnownRect("com.example.editor"), (Rect{300, 500, 2, 18}));

    // Verified: the client is asked first and accessibility is not consulted.
    log.clear();
    // Dropping the focused element shows the verified path needs no accessibility answer.
    ax.focused.clear();
    imkCaret({310, 480, 2, 18});
    EXPECT_EQ(locator.locate(&client), (Rect{310, 480, 2, 18}));
    EXPECT_EQ(log.back(),
              "cursor[client-firstRectForCharacterRange]: (310.0, 480.0) size (2.0, 18.0)");
}

// A 100-point gap is a disagreement: accessibility's rect is returned each time, the first gap is
// only counted, and the second reports the app through the untrusted callback.
TEST_F(CursorLocatorTest, TwoDisagreementsMakeTheClientUntrusted) {
    imkCaret({300, 500, 2, 18});
    axCaret({400, 500, 2, 18});
    EXPECT_EQ(locator.locate(&client), (Rect{400, 500, 2, 18}));
    EXPECT_TRUE(
        logged("cursor[A2]: client↔AT-SPI divergence pending (app=com.example.editor, "
               "dx=100.0 dy=0.0)"));
    EXPECT_FALSE(detector.isClientCaretVerified("com.example.editor"));
    EXPECT_TRUE(untrusted.empty());

    EXPECT_EQ(locator.locate(&client), (Rect{400, 500, 2, 18}));
    EXPECT_TRUE(logged(
        "cursor[A2]: client caret marked untrusted (app=com.example.editor, dx=100.0 dy=0.0)"));
    EXPECT_EQ(untrusted, (std::set<std::string>{"com.example.editor"}));

    // Untrusted: the client's report is not even read.
    log.clear();
    // An empty rangesAsked after the call shows the client is not queried at all once untrusted.
    client.rangesAsked.clear();
    EXPECT_EQ(locator.locate(&client), (Rect{400, 500, 2, 18}));
    EXPECT_TRUE(client.rangesAsked.empty());
    EXPECT_EQ(log, (std::vector<std::string>{
                       "locate cursor for app: com.example.editor",
                       "cursor: skip client caret (untrusted app=com.example.editor)",
                       "cursor[AT-SPI]: (400.0, 500.0) size (2.0, 18.0)"}));
}

// One pending divergence, then an agreement (dy 20) clears the count, verifies the app and returns
// the client's rect.
TEST_F(CursorLocatorTest, AgreementAfterOneDisagreementForgetsIt) {
    imkCaret({300, 500, 2, 18});
    axCaret({400, 500, 2, 18});
    locator.locate(&client);
    EXPECT_EQ(detector.divergenceCount("com.example.editor"), 1);
    axCaret({300, 520, 2, 18});
    EXPECT_EQ(locator.locate(&client), (Rect{300, 500, 2, 18}));
    EXPECT_EQ(detector.divergenceCount("com.example.editor"), 0);
    EXPECT_TRUE(detector.isClientCaretVerified("com.example.editor"));
}

TEST_F(CursorLocatorTest, ComparisonWithOneSourceMissing) {
    // No client caret: verified anyway, and accessibility answers.
    axCaret({400, 500, 2, 18});
    // The client has no marked range yet, so its caret fails and the locator falls through to
    // accessibility.
    EXPECT_EQ(locator.locate(&client), (Rect{400, 500, 2, 18}));
    EXPECT_TRUE(
        logged("cursor[A2]: client caret failed for com.example.editor, fall through to AT-SPI"));
    EXPECT_TRUE(logged("cursor[AT-SPI]: (400.0, 500.0) size (2.0, 18.0)"));
    EXPECT_TRUE(detector.isClientCaretVerified("com.example.editor"));

    // No accessibility: the client is trusted.
    detector.resetDetectionState();
    ax.focused.clear();
    imkCaret({300, 500, 2, 18});
    log.clear();
    EXPECT_EQ(locator.locate(&client), (Rect{300, 500, 2, 18}));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "locate cursor for app: com.example.editor", "AT-SPI: no focused element",
                       "cursor[A2]: AT-SPI failed for com.example.editor, trust client caret"}));
}

TEST_F(CursorLocatorTest, ClientRectangleChecks) {
    detector.markClientCaretVerified("com.example.editor");
    struct Case {
        Rect r;
        bool valid;      // passes the client check
        bool plausible;  // and lies near a screen
    };
    // x −1001 and 9999 pass the client check, −3001 and 10000 do not; a negative width or an
    // origin at (0, 0) fails. Plausible means under 200 from a screen: x −150 and y 1099 are, x
    // −250 and y 1100 (200 above the 900-high top) are not.
    const Case cases[] = {
        {{5, 0, 2, 18}, true, true},         {{0, 0, 2, 18}, false, false},
        {{300, 500, -1, 18}, false, false},  {{-3001, 500, 2, 18}, false, false},
        {{-1001, 500, 2, 18}, true, false},  {{-150, 500, 2, 18}, true, true},
        {{-250, 500, 2, 18}, true, false},   {{9999, 500, 2, 18}, true, false},
        {{10000, 500, 2, 18}, false, false}, {{300, 1099, 2, 18}, true, true},
        {{300, 1100, 2, 18}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.x << "," << c.r.y << "," << c.r.width);
        log.clear();
        imkCaret(c.r);
        EXPECT_EQ(locator.locateViaClient(&client).has_value(), c.valid);
        if (c.valid) {
            // A valid rect logs nothing; an invalid one logs exactly one line.
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with("client caret invalid [firstRectForCharacterRange]: ("));
        }
        // Plausibility is only asked of valid rects, so invalid cases expect false.
        EXPECT_EQ(c.valid && locator.isPlausibleRect(c.r), c.plausible);
    }
    // Lying within 200 of some screen is what counts, not of the first one.
    screens.list = {{{1000, 0, 1440, 900}, {1000, 0, 1440, 900}}};
    EXPECT_FALSE(locator.isPlausibleRect({5, 0, 2, 18}));
    screens.list.push_back({{-300, 0, 200, 900}, {-300, 0, 200, 900}});
    EXPECT_TRUE(locator.isPlausibleRect({5, 0, 2, 18}));
}

// An all-zero rect means no caret and is dropped without a log line, while a sized rect at the
// origin is rejected and logged; a null client yields nothing.
TEST_F(CursorLocatorTest, ZeroClientCaretIsNoCaretAndInvalidOnesAreLogged) {
    imkCaret({0, 0, 0, 0});
    EXPECT_FALSE(locator.locateViaClient(&client).has_value());
    EXPECT_TRUE(log.empty());
    imkCaret({0, 0, 2, 18});
    EXPECT_FALSE(locator.locateViaClient(&client).has_value());
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "client caret invalid [firstRectForCharacterRange]: (0.0, 0.0, 2.0, 18.0)"}));
    EXPECT_FALSE(locator.locateViaClient(nullptr).has_value());
}

// caretInfo tries line rectangles through attributesForCharacterIndex, then
// firstRectForCharacterRange on ranges; attributeIndicesAsked and rangesAsked record every query
// in order.
TEST(TavoCursorHelper, AsksTheRangesInOrder) {
    const Rect r{300, 500, 2, 18};
    {
        SCOPED_TRACE("line rectangle of the marked text's end, then of its start");
        FakeCaretClient c;
        c.marked = {10, 3};
        c.answersAttributes = true;
        // Indices are offsets into the marked text: 3 (its end) yields a zero rect and is passed
        // over, so index 0 answers.
        c.lineRects[0] = r;
        c.lineRects[3] = Rect{};  // attributes with a zero rectangle count as none
        auto info = TavoCursorHelper::caretInfo(c);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->method, "attributesForCharacterIndex");
        EXPECT_EQ(c.attributeIndicesAsked, (std::vector<long>{3, 0}));
    }
    {
        SCOPED_TRACE("no marked text: index 0, then the selection's empty range");
        FakeCaretClient c;
        c.selected = {7, 0};
        c.answersAttributes = true;
        // With no marked text only index 0 is tried; it has no line rect, so the selection's empty
        // range {7, 0} answers.
        c.rects[{7, 0}] = r;
        auto info = TavoCursorHelper::caretInfo(c);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->method, "firstRectForCharacterRange");
        EXPECT_EQ(c.attributeIndicesAsked, (std::vector<long>{0}));
    }
    {
        SCOPED_TRACE("nothing for the empty range: the marked range itself");
        FakeCaretClient c;
        c.marked = {10, 3};
        c.selected = {2, 0};
        // Attributes are not answered, so the marked range's end {13, 0} is tried before the
        // marked range itself.
        c.rects[{10, 3}] = r;
        auto info = TavoCursorHelper::caretInfo(c);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->rect, r);
        EXPECT_EQ(c.rangesAsked, (std::vector<CharacterRange>{{13, 0}, {10, 3}}));
    }
    {
        SCOPED_TRACE("empty marked range: the selection");
        FakeCaretClient c;
        c.marked = {10, 0};
        c.selected = {4, 2};
        // A zero-length marked range at 10 is still asked as {10, 0} before the selection {4, 2}.
        c.rects[{4, 2}] = r;
        EXPECT_TRUE(TavoCursorHelper::caretInfo(c));
        EXPECT_EQ(c.rangesAsked, (std::vector<CharacterRange>{{10, 0}, {4, 2}}));
    }
    {
        SCOPED_TRACE("no ranges at all");
        // A client with neither marked nor selected range gets no query at all.
        FakeCaretClient c;
        EXPECT_FALSE(TavoCursorHelper::caretInfo(c));
        EXPECT_TRUE(c.rangesAsked.empty());
    }
}

TEST_F(CursorLocatorTest, AccessibilityStrategies) {
    auto focused = std::make_shared<FakeElement>();
    ax.focused[kEditorPID] = focused;
    // An element with no selection, insertion point or bounds fails every strategy.
    EXPECT_FALSE(locator.locateViaAccessibility());
    EXPECT_EQ(log.back(), "AT-SPI: all strategies failed");

    // The insertion point, when the element has no selection; not a number means index 0.
    focused->bounds[{0, 1}] = Rect{100, 200, 2, 18};
    // Accessibility rects come back flipped: 900 − 200 − 18 = 682.
    EXPECT_EQ(locator.locateViaAccessibility(), (Rect{100, 900 - 200 - 18, 2, 18}));
    focused->insertion = 9;
    focused->bounds[{9, 1}] = Rect{110, 200, 2, 18};
    EXPECT_EQ(locator.locateViaAccessibility(), (Rect{110, 682, 2, 18}));

    // A text field found among the children, at most four levels below the focused element.
    auto nest = [](int levels, AccessibleRole leafRole) {
        auto top = std::make_shared<FakeElement>();
        auto e = top;
        for (int i = 0; i < levels; ++i) {
            e->kids.push_back(std::make_shared<FakeElement>());
            e = e->kids.back();
        }
        e->roleValue = leafRole;
        e->selection = CharacterRange{3, 2};
        e->bounds[{3, 2}] = Rect{120, 300, 40, 18};
        return top;
    };
    ax.focused[kEditorPID] = nest(4, AccessibleRole::textField);
    EXPECT_EQ(locator.locateViaAccessibility(), (Rect{120, 582, 40, 18}));
    // Five levels down is past the search depth, and a leaf that is not a text field is ignored.
    ax.focused[kEditorPID] = nest(5, AccessibleRole::textField);
    EXPECT_FALSE(locator.locateViaAccessibility());
    ax.focused[kEditorPID] = nest(1, AccessibleRole::other);
    EXPECT_FALSE(locator.locateViaAccessibility());

    // With no frontmost app there is no pid to find a focused element for.
    workspace.frontmost.reset();
    EXPECT_FALSE(locator.locateViaAccessibility());
    EXPECT_EQ(log.back(), "AT-SPI: no focused element");
}

// The second screen widens the desktop to x 5280, so the caret at 5000 is on a screen yet 3900
// right of the window (x 100 to 1100). It is moved to x 1040, 60 inside the right edge, and y 730,
// 70 below the window's top at 800.
TEST_F(CursorLocatorTest, ChromiumCaretFarFromItsWindowIsPulledIn) {
    screens.list.push_back({{1440, 0, 3840, 2160}, {1440, 0, 3840, 2160}});
    workspace.frontmost = RunningApplication{"com.google.Chrome", kEditorPID};
    detector.markClientCaretVerified("com.google.Chrome");
    frontWindow({100, 100, 1000, 700});
    imkCaret({5000, 300, 2, 18});
    EXPECT_EQ(locator.locate(&client), (Rect{1040, 730, 2, 18}));
    EXPECT_TRUE(
        logged("Chromium fix: client caret (5000.0, 300.0) far from window "
               "(100.0, 100.0, 1000.0, 700.0) → (1040.0, 730.0)"));
    EXPECT_EQ(locator.lastKnownRect("com.google.Chrome"), (Rect{1040, 730, 2, 18}));

    // Near the window: kept. A narrow window: the left inset wins.
    EXPECT_EQ(locator.applyAppSpecificFix("com.google.Chrome", {1250, 300, 2, 18}),
              (Rect{1250, 300, 2, 18}));
    // An 80-wide window spans x 100 to 180: the caret goes to 160, 60 inside the left edge. The
    // same fix applies to an Electron-style identifier and to "Code", not to an unnamed app; 1250,
    // 150 past a wide window's edge, is kept.
    frontWindow({100, 100, 80, 700});
    EXPECT_EQ(locator.applyAppSpecificFix("com.electron.anything", {900, 300, 2, 18}).x, 160);
    EXPECT_EQ(locator.applyAppSpecificFix("Code", {900, 300, 2, 18}).x, 160);
    EXPECT_EQ(locator.applyAppSpecificFix(std::nullopt, {900, 300, 2, 18}).x, 900);
}

// The front window spans y 500 to 800; the caret at y 100 lies outside and becomes 900 − 100 =
// 800, the main screen height minus y.
TEST_F(CursorLocatorTest, WPSCaretOutsideItsWindowIsFlipped) {
    workspace.frontmost = RunningApplication{"com.kingsoft.wpsoffice.mac", kEditorPID};
    detector.markClientCaretVerified("com.kingsoft.wpsoffice.mac");
    frontWindow({100, 500, 600, 300});
    imkCaret({400, 100, 2, 18});  // 400 below the window's bottom
    EXPECT_EQ(locator.locate(&client), (Rect{400, 800, 2, 18}));
    EXPECT_TRUE(logged("WPS fix: flip client caret y 100.0 → 800.0"));

    // With no window to check against the flip is unconditional: 900 − 300 = 600.
    windows.windows = std::vector<WindowInfo>{};
    EXPECT_EQ(locator.applyAppSpecificFix("com.kingsoft.wpsoffice.mac", {400, 300, 2, 18}).y, 600);

    frontWindow({100, 500, 600, 300});
    // y 450, 50 under the window's bottom, is kept and logged as inside, while 400 under was
    // flipped.
    EXPECT_EQ(locator.applyAppSpecificFix("com.kingsoft.wpsoffice.mac", {400, 450, 2, 18}).y, 450);
    EXPECT_EQ(log.back(),
              "WPS: keep client caret (400.0, 450.0, 2.0, 18.0), inside window (100.0, 500.0, "
              "600.0, 300.0)");
}

TEST_F(CursorLocatorTest, FrontWindowFromTheWindowListThenAccessibility) {
    struct Case {
        const char* name;
        std::optional<std::vector<WindowInfo>> list;
        std::optional<Rect> expected;
        const char* line;
    };
    // Window rects come back bottom-left based: 900 − 20 − 200 = 680. The first own window wins
    // over the bigger one behind it, a match without bounds is skipped with a log line, and a
    // missing list means it could not be read.
    const Case cases[] = {
        {"front to back, own windows only",
         std::vector<WindowInfo>{
             {7, Rect{0, 0, 10, 10}}, {42, Rect{10, 20, 300, 200}}, {42, Rect{0, 0, 900, 900}}},
         Rect{10, 680, 300, 200}, nullptr},
        {"a window without bounds is skipped",
         std::vector<WindowInfo>{{42, std::nullopt}, {42, Rect{10, 20, 300, 200}}},
         Rect{10, 680, 300, 200}, "window list: matched pid=42 but no bounds, skipping"},
        {"no window", std::vector<WindowInfo>{{7, Rect{0, 0, 10, 10}}}, std::nullopt,
         "window list: no window for pid=42"},
        {"unreadable", std::nullopt, std::nullopt, "window list: copy window info failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        windows.windows = c.list;
        EXPECT_EQ(locator.frontmostWindowRectViaWindowList(), c.expected);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
        }
    }
    // With no screens the flip uses a height of 1080: 1080 − 20 − 200 = 860.
    screens.list.clear();
    windows.windows = std::vector<WindowInfo>{{42, Rect{10, 20, 300, 200}}};
    EXPECT_EQ(locator.frontmostWindowRectViaWindowList(), (Rect{10, 1080 - 220, 300, 200}));
    workspace.frontmost.reset();
    EXPECT_FALSE(locator.frontmostWindowRectViaWindowList());
    EXPECT_EQ(log.back(), "window list: no frontmost app");
}

// Chrome is verified but the client has no caret and the window list is unreadable, so the
// Chromium fallback takes the window frame from accessibility and returns a zero-width, 20-high
// rect at (160, 730).
TEST_F(CursorLocatorTest, FallbacksInOrder) {
    workspace.frontmost = RunningApplication{"com.google.Chrome", kEditorPID};
    detector.markClientCaretVerified("com.google.Chrome");
    windows.windows = std::nullopt;
    ax.windowFrames[kEditorPID] = topLeft({100, 100, 1000, 700});  // the window via accessibility
    EXPECT_EQ(locator.locate(&client), (Rect{160, 730, 0, 20}));
    EXPECT_TRUE(logged("Chromium fallback: window=(100.0, 100.0, 1000.0, 700.0) → (160.0, 730.0)"));
    EXPECT_EQ(log.back(), "cursor[app-fix]: (160.0, 730.0)");

    // Nothing works any more: the remembered rectangle.
    ax.windowFrames.clear();
    log.clear();
    EXPECT_EQ(locator.locate(&client), (Rect{160, 730, 0, 20}));
    // The rect stored by the previous call answers once every source fails.
    EXPECT_EQ(log.back(), "cursor[last-known]: (160.0, 730.0)");

    // Forgotten on deactivation: the middle of the visible frame, a third up from its bottom.
    locator.forgetLastKnownRect("com.google.Chrome");
    // The visible frame is 1440 wide from y 25 and 850 high: x 720, y 25 + 850/3 ≈ 308.33; the log
    // comparison stops before the fraction digits.
    EXPECT_EQ(locator.locate(&client), (Rect{720, 25 + 850.0 / 3, 0, 20}));
    EXPECT_EQ(log.back().substr(0, 44), "cursor[center-bottom-fallback]: (720.0, 308.");
}

TEST_F(CursorLocatorTest, WPSFallbackFlipsTheUncheckedClientCaret) {
    workspace.frontmost = RunningApplication{"com.kingsoft.wpsoffice.mac", kEditorPID};
    detector.markClientCaretVerified("com.kingsoft.wpsoffice.mac");
    imkCaret({400, 20000, 2, 18});  // rejected by the client check, flipped by the fallback
    // Raising the main frame to 20900 high makes the flip 20900 − 20000 = 900.
    screens.list[0].frame.height = 20900;
    EXPECT_EQ(locator.locate(&client), (Rect{400, 900, 2, 18}));
    EXPECT_EQ(log.back(), "cursor[app-fix]: (400.0, 900.0)");
}

TEST_F(CursorLocatorTest, CenterBottomPicksTheFrontWindowsScreen) {
    screens.list.push_back({{1440, 0, 1920, 1080}, {1440, 0, 1920, 1000}});
    // Without a front window the main screen's visible frame is used.
    EXPECT_EQ(locator.centerBottomFallback(), (Rect{720, 25 + 850.0 / 3, 0, 20}));
    frontWindow({2000, 100, 400, 300});
    // The window's centre x 2200 lies on the second screen: x 1440 + 1920/2 = 2400, y 0 + 1000/3
    // from its visible frame.
    EXPECT_EQ(locator.centerBottomFallback(), (Rect{2400, 1000.0 / 3, 0, 20}));
    frontWindow({5000, 100, 400, 300});  // its centre on no screen
    // A centre on no screen gives a zero origin with the usual height of 20.
    EXPECT_EQ(locator.centerBottomFallback(), (Rect{0, 0, 0, 20}));
    windows.windows = std::nullopt;
    // With the window list unreadable, mainIndex makes the second screen the main one.
    screens.mainIndex = 1;
    EXPECT_EQ(locator.centerBottomFallback().x, 2400);
    screens.list.clear();
    EXPECT_EQ(locator.centerBottomFallback(), (Rect{0, 0, 0, 20}));
}

TEST_F(CursorLocatorTest, DeactivationForgetsOnlyItsApplication) {
    imkCaret({300, 500, 2, 18});
    // Each locate stores a last known rect under the frontmost identifier, or under "" when there
    // is none.
    locator.locate(&client);
    workspace.frontmost = RunningApplication{"com.example.other", 43};
    locator.locate(&client);
    workspace.frontmost.reset();  // no identifier: remembered under ""
    locator.locate(&client);
    ASSERT_TRUE(locator.lastKnownRect("com.example.editor"));
    ASSERT_TRUE(locator.lastKnownRect(""));
    EXPECT_EQ(log.front(), "locate cursor for app: com.example.editor");
    EXPECT_TRUE(logged("locate cursor for app: unknown"));

    locator.forgetLastKnownRect("com.example.other");
    EXPECT_FALSE(locator.lastKnownRect("com.example.other"));
    EXPECT_TRUE(locator.lastKnownRect("com.example.editor"));
    locator.forgetAllLastKnownRects();
    EXPECT_FALSE(locator.lastKnownRect("com.example.editor"));
    EXPECT_FALSE(locator.lastKnownRect(""));
}

// applicationID prefers the frontmost app unless its identifier is empty or ignored (the Dock
// here), then maps the client's pid through appIDs; an empty mapped identifier, a missing pid or
// pid 0 give nothing.
TEST(AppDetector, NamesTheApplication) {
    FakeWorkspace ws;
    ws.appIDs = {{77, "org.example.client"}, {78, ""}};
    AppDetector d(ws);
    FakeCaretClient client;
    struct Case {
        const char* name;
        std::optional<RunningApplication> front;
        std::optional<long> pid;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"front application", RunningApplication{"com.example.editor", 5}, 77,
         "com.example.editor"},
        {"ignored front application", RunningApplication{"com.apple.dock", 5}, 77,
         "org.example.client"},
        {"front without identifier", RunningApplication{"", 5}, 77, "org.example.client"},
        {"no front application", std::nullopt, 77, "org.example.client"},
        {"client's process has no identifier", std::nullopt, 78, std::nullopt},
        {"client names no process", std::nullopt, std::nullopt, std::nullopt},
        {"client names process 0", std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ws.frontmost = c.front;
        client.pid = c.pid;
        EXPECT_EQ(d.applicationID(&client), c.expected);
    }
    ws.frontmost.reset();
    EXPECT_EQ(d.applicationID(nullptr), std::nullopt);
    EXPECT_EQ(d.getPID(nullptr), 0);
}

// recordDivergence returns true from an app's second call on and counts each app apart; verifying
// clears that app's count, and resetDetectionState clears verification and every count.
TEST(AppDetector, TrustBookkeeping) {
    FakeWorkspace ws;
    AppDetector d(ws);
    EXPECT_FALSE(d.recordDivergence("a"));
    EXPECT_TRUE(d.recordDivergence("a"));
    EXPECT_TRUE(d.recordDivergence("a"));
    EXPECT_FALSE(d.recordDivergence("b"));
    d.markClientCaretVerified("a");
    EXPECT_TRUE(d.isClientCaretVerified("a"));
    EXPECT_EQ(d.divergenceCount("a"), 0);
    EXPECT_EQ(d.divergenceCount("b"), 1);
    d.resetDetectionState();
    EXPECT_FALSE(d.isClientCaretVerified("a"));
    EXPECT_EQ(d.divergenceCount("b"), 0);
}

}  // namespace
}  // namespace tavo::fe
