// The candidate panel and the mode badge as widgets: where they appear, what they draw, what a
// click reports, and that neither takes the focus from the window being typed into.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "core/mode_indicator.h"
#include "core/preferences.h"
#include "platform/fakes/fake_event_loop.h"
#include "qt/mode_badge_view.h"
#include "qt/qt_candidate_panel.h"
#include "tests/qt/qt_test_support.h"

namespace tavo::fe {
namespace {

using test::missingGlyphs;
using test::saveScreenshot;

// One candidate carries each of the three boolean flags and two carry none, so a single row shows
// every kind of item the panel draws.
std::vector<Candidate> samplePage() {
    Candidate sentence{"我们今天去北京", 0, "wo men jin tian qu bei jing", false, true, false};
    Candidate plain{"我们", 900, "wo men", false, false, false};
    Candidate correction{"今天", 500, "jin tian", true, false, false};
    Candidate guess{"北京天安门", 300, "bei jing tian an men", false, false, true};
    Candidate single{"我", 800, "wo", false, false, false};
    return {sentence, plain, correction, guess, single};
}

// Twelve candidates share the reading "zhong". With nine columns an expanded page holds two rows,
// nine items then three, and index 10 is the one marked as a correction.
std::vector<Candidate> gridPage() {
    const char* words[] = {"中国", "中文", "钟表", "终于", "种类", "重要",
                           "众多", "忠诚", "中间", "中心", "肿瘤", "仲裁"};
    std::vector<Candidate> page;
    for (const char* w : words) page.push_back({w, 100, "zhong", false, false, false});
    page[0].isSentence = true;
    page[10].isCorrection = true;
    return page;
}

// The first page of `candidates` with `selected` highlighted.
CandidatePage pageOf(std::vector<Candidate> candidates, int selected, bool expanded = false,
                     int columns = 9) {
    // `select` sets the highlighted index on the page before it is handed to the window.
    CandidatePage page(std::move(candidates), columns, expanded);
    page.select(selected);
    return page;
}

class PanelTest : public ::testing::Test {
  protected:
    // The preference is stored before `window.show`, so the appearance callback passed to
    // `CandidateWindow` already returns `look` when the window reads it. The caret is passed in
    // Qt's y-down pixels and turned into the y-up rectangle the window expects.
    void show(std::vector<Candidate> page, int selected, QRect caretQt, bool expanded, int columns,
              std::string look = "light") {
        appearancePreference = std::move(look);
        window.show(pageOf(std::move(page), selected, expanded, columns), toYUp(caretQt), false);
    }
    CandidatePanelWidget& widget() { return panel.widget(); }
    // The centre of item `index`, in the widget's coordinates.
    QPoint centreOf(int index) {
        // The view is asked for its layout at the widget's current size, so the item rectangles
        // match what is on screen.
        auto view = window.view();
        CandidateDrawing d = view->drawing({double(widget().width()), double(widget().height())});
        for (const auto& it : d.items) {
            if (it.index == index) {
                // Drawing rectangles are y-up, so the y is flipped against the widget height: with
                // a height of 40 and a `midY` of 30, the click lands at y = 10.
                return QPoint(int(it.rect.midX()), int(widget().height() - it.rect.midY()));
            }
        }
        // The failure is non-fatal and the returned point is (0, 0), so the caller goes on with a
        // click at the corner.
        ADD_FAILURE() << "no item " << index;
        return {};
    }

    SystemAppearance system;
    // Every index that the panel's click callback reports, in order.
    std::vector<int> clicked;
    QtPanelWindow panel{system, [this](int index) { clicked.push_back(index); }};
    QtScreens screens;
    QtTextMeasurer measurer;
    std::vector<std::string> logLines;
    std::string appearancePreference = "light";
    // Members are initialised in declaration order, and `window` takes `panel`, `screens` and
    // `measurer`, so those must be declared above it.
    CandidateWindow window{panel, screens, measurer,
                           [this](std::string_view line) { logLines.emplace_back(line); },
                           [this] { return appearancePreference; }};
};

TEST_F(PanelTest, ShowsBelowTheCaretAsAToolWindowThatNeverTakesFocus) {
    QLineEdit editor;
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    // The editor has to be the active window before the panel appears; otherwise the focus checks
    // at the end would depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));

    show(samplePage(), 1, QRect(100, 200, 2, 20), false, 9);
    EXPECT_TRUE(widget().isVisible());
    Qt::WindowFlags flags = widget().windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(widget().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(widget().focusPolicy(), Qt::NoFocus);

    // In Qt's coordinates (y down) the panel's top is 4 pixels below the caret's bottom.
    EXPECT_EQ(widget().geometry().top(), 200 + 20 + 4);
    // The panel's left edge lines up with the caret's x.
    EXPECT_EQ(widget().geometry().left(), 100);
    Size content = window.view()->intrinsicContentSize();
    // The width is the view's content width plus the horizontal margin, rounded up to a whole
    // pixel.
    EXPECT_EQ(widget().width(), int(std::ceil(content.width + CandidateWindow::kHorizontalMargin)));
    EXPECT_EQ(widget().height(), 40);
    // The streamed message is only evaluated when the expectation fails, so `front()` is never
    // called on an empty vector.
    EXPECT_TRUE(logLines.empty()) << logLines.front();

    // A click on the panel picks a candidate and leaves the editor focused.
    QTest::mouseClick(&widget(), Qt::LeftButton, {}, centreOf(2));
    // A click at the centre of item 2 reports index 2 through the callback.
    EXPECT_EQ(clicked, std::vector<int>{2});
    EXPECT_EQ(QApplication::focusWidget(), &editor);
    EXPECT_TRUE(editor.isActiveWindow());
}

TEST_F(PanelTest, AtTheBottomOfTheScreenThePanelGoesAboveTheCaret) {
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The caret sits 10 pixels above the bottom of the usable screen, so there is no room below
    // it.
    show(samplePage(), 0, QRect(100, screen.bottom() - 10, 2, 20), false, 9);
    // `QRect::bottom()` is the last pixel row, hence the +1. If `screen.bottom()` is 799, the
    // caret's top is 789 and the panel must end 4 pixels above it, at 785.
    EXPECT_EQ(widget().geometry().bottom() + 1, screen.bottom() - 10 - 4);
}

TEST_F(PanelTest, GridClicksReportTheCellUnderThePointer) {
    // The spy counts the widget's `candidateSelected` signal, separately from the indices the
    // callback collects.
    QSignalSpy spy(&widget(), &CandidatePanelWidget::candidateSelected);
    show(gridPage(), 10, QRect(50, 50, 2, 20), true, 9);
    // The twelve grid items need two rows at nine per row.
    EXPECT_EQ(widget().height(), 2 * 28 + 2 + 12);
    // Indices 0 and 8 are the ends of the first row, 9 and 11 the ends of the second.
    for (int index : {0, 8, 9, 11})
        QTest::mouseClick(&widget(), Qt::LeftButton, {}, centreOf(index));
    // Outside every cell: the bottom padding.
    QTest::mouseClick(&widget(), Qt::LeftButton, {}, QPoint(5, widget().height() - 2));
    // The click on the padding emits nothing, so there are exactly four signals.
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(clicked, (std::vector<int>{0, 8, 9, 11}));
}

TEST_F(PanelTest, EveryTextHasItsGlyphsAndTheForcedAppearanceColoursTheBackground) {
    struct Case {
        const char* name;
        bool expanded;
        std::string look;
        Appearance expected;
    };
    // The row and the grid are each drawn in the light and the dark look.
    const Case cases[] = {
        {"panel-row-light", false, "light", Appearance::light},
        {"panel-row-dark", false, "dark", Appearance::dark},
        {"panel-grid-light", true, "light", Appearance::light},
        {"panel-grid-dark", true, "dark", Appearance::dark},
    };
    for (const Case& c : cases) {
        // Each failure is tagged with the case name, because all four cases run inside one test.
        SCOPED_TRACE(c.name);
        if (c.expanded) {
            show(gridPage(), 10, QRect(40, 40, 2, 20), true, 9, c.look);
        } else {
            show(samplePage(), 2, QRect(40, 40, 2, 20), false, 9, c.look);
        }
        EXPECT_EQ(widget().appearance(), c.expected);
        // Each candidate text of the page must be drawable in the panel font at `kFontSize`.
        for (const Candidate& cand : window.view()->candidates()) {
            EXPECT_EQ(missingGlyphs(QString::fromStdString(cand.text),
                                    panelFont(CandidateView::kFontSize)),
                      QString())
                << cand.text;
        }
        QImage image = widget().grab().toImage();
        // A point of plain background: between the top edge and the items.
        QColor bg = image.pixelColor(image.width() / 2, 2);
        Rgba want = colorFor(ColorRole::background, c.expected);
        // Only red and blue are compared, with a tolerance of 0.02 to allow for colour rounding in
        // the rendered image.
        EXPECT_NEAR(bg.redF(), want.red, 0.02);
        EXPECT_NEAR(bg.blueF(), want.blue, 0.02);
        saveScreenshot(&widget(), c.name);
    }
}

TEST(QtCandidatePanelTest, AClickReportsTheIndexAndTheHighlightMovesWithoutANewPage) {
    SystemAppearance appearance;
    QtScreens screens;
    QtTextMeasurer measurer;
    std::vector<int> picked;
    QtCandidatePanel panel(
        appearance, screens, measurer, {}, [] { return std::string("system"); },
        [&](int index) { picked.push_back(index); });
    // The page starts with index 0 highlighted. The panel is created hidden, and the empty log
    // callback and the "system" look are passed to it.
    CandidatePage page = pageOf(samplePage(), 0);
    EXPECT_FALSE(panel.isVisible());
    page.select(1);
    panel.selectionChanged(page);  // nothing shown yet: ignored
    EXPECT_FALSE(panel.isVisible());

    page.select(0);
    panel.show(page, toYUp(QRect(60, 60, 2, 20)), false);
    ASSERT_TRUE(panel.isVisible());
    // The frame is kept so the test can check that moving the highlight neither resizes nor moves
    // the panel.
    QRect frame = panel.widget().geometry();
    page.select(3);
    panel.selectionChanged(page);
    // The view takes the new highlight from the changed page, without another call to `show`.
    EXPECT_EQ(panel.widget().view()->selectedIndex(), 3);
    EXPECT_EQ(panel.widget().geometry(), frame);

    auto view = panel.widget().view();
    CandidateDrawing d = view->drawing({double(frame.width()), double(frame.height())});
    // The fifth drawn item is clicked, with its y flipped as in `centreOf`; the callback then
    // reports index 4.
    const Rect& item = d.items[4].rect;
    QTest::mouseClick(&panel.widget(), Qt::LeftButton, {},
                      QPoint(int(item.midX()), int(frame.height() - item.midY())));
    EXPECT_EQ(picked, std::vector<int>{4});
    panel.hide();
    EXPECT_FALSE(panel.isVisible());
    panel.selectionChanged(page);  // hidden: stays hidden
    EXPECT_FALSE(panel.isVisible());
}

TEST(ModeBadgeViewTest, TheIndicatorShowsCentredThenHidesAfterTheFade) {
    // The fake loop runs queued work only on `runPending` and moves time only on `advance`, so the
    // badge's appearance and its fade happen only when the test calls them.
    FakeEventLoop loop;
    NotificationCenter center;
    Preferences prefs(loop, center, std::nullopt, nullptr);
    ModeBadgeView badge;
    ModeIndicator indicator(loop, badge, prefs, [] { return mainVisibleFrame(); });

    // The widget is checked only after `runPending`, because it does not exist until the queued
    // work has run.
    indicator.show("中", false);
    loop.runPending();
    ASSERT_NE(badge.widget(), nullptr);
    ModeBadgeWidget& w = *badge.widget();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(120, 120));
    EXPECT_EQ(w.fontSize(), 42);
    // The badge is centred on the primary screen's usable area, the frame returned by
    // `mainVisibleFrame`.
    EXPECT_EQ(w.geometry().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(missingGlyphs(w.text(), panelFont(w.fontSize())), QString());
    saveScreenshot(&w, "badge-zh");

    // The size preference is read at the next `show`, so the English badge comes out 80 by 80.
    prefs.setString(prefkey::modeIndicatorSize, "small");
    indicator.show("EN", true);
    loop.runPending();
    ASSERT_NE(badge.widget(), nullptr);
    EXPECT_EQ(badge.widget()->size(), QSize(80, 80));
    EXPECT_EQ(badge.widget()->text(), "EN");
    saveScreenshot(badge.widget(), "badge-en");

    // Advancing one second past `visibleSeconds` runs the hide, so the badge is no longer visible.
    loop.advance(ModeIndicator::visibleSeconds + 1.0);
    EXPECT_FALSE(badge.isVisible());
}

}  // namespace
}  // namespace tavo::fe
