/*
 * Checks how CandidateView lays out a page of candidates with the fake text measurer, either as
 * one row or as a grid. It also checks what drawing() produces for each item and which item a
 * point hits, and then the colour roles and the light or dark appearance choice. Each view takes
 * the candidates, the selected index, the grid flag, a page size and the measurer. All its sizes
 * follow from the per-item widths it measures.
 */
#include "core/candidate_view.h"

#include <gtest/gtest.h>

#include "platform/fakes/fakes.h"
#include "tests/candidate_fixtures.h"

namespace tavo::fe {
namespace {

using test::plain;

// With the fake measurer "9" in the label font is 7 wide and every Chinese character 16, so an
// item holding n characters is 7 + 4 + 16n + 16 = 27 + 16n wide.
std::vector<Candidate> texts(std::initializer_list<const char*> list) {
    std::vector<Candidate> out;
    for (const char* t : list) out.push_back(plain(t));
    return out;
}

std::vector<Candidate> numbered(int count) {
    std::vector<Candidate> out;
    // Alternates a two-character and a one-character text, so the widest item is 59 wide and
    // becomes the grid cell width of the later cases.
    for (int i = 0; i < count; ++i) out.push_back(plain(i % 2 ? "字" : "词语"));
    return out;
}

class CandidateViewTest : public testing::Test {
  protected:
    FakeTextMeasurer measurer;
};

TEST_F(CandidateViewTest, RowLayoutMeasuresEachItem) {
    CandidateView v(texts({"你好", "你", "拟好的"}), 1, false, 9, measurer);
    EXPECT_EQ(v.labelSlotWidth(), 7);
    // 27 + 16n for two, one and three characters gives 59, 43 and 75. The row's intrinsic width
    // adds a 2 wide gap between neighbours, so 177 + 4 = 181.
    EXPECT_EQ(v.itemWidths(), (std::vector<double>{59, 43, 75}));
    EXPECT_EQ(v.cellWidth(), 0);
    EXPECT_EQ(v.intrinsicContentSize(), (Size{59 + 43 + 75 + 2 * 2, 40}));

    auto d = v.drawing({v.intrinsicContentSize().width + 16, 40});
    EXPECT_EQ(d.background, (Rect{0, 0, 197, 40}));
    ASSERT_EQ(d.items.size(), 3u);
    // Items sit 2 apart from x 0, 6 up from the bottom, 28 high. The label starts 8 into an item
    // and the text 19 in, that is 8 plus the 7 wide label slot plus 4.
    const Rect rects[] = {{0, 6, 59, 28}, {61, 6, 43, 28}, {106, 6, 75, 28}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& it = d.items[i];
        EXPECT_EQ(it.rect, rects[i]);
        EXPECT_EQ(it.label, std::to_string(i + 1));
        EXPECT_EQ(it.labelX, rects[i].x + 8);
        EXPECT_EQ(it.textX, rects[i].x + 19);
        EXPECT_EQ(it.selected, i == 1);
        EXPECT_EQ(it.labelRole, i == 1 ? ColorRole::selectedText : ColorRole::numberLabel);
        EXPECT_EQ(it.textRole, i == 1 ? ColorRole::selectedText : ColorRole::text);
    }
    ASSERT_EQ(d.separators.size(), 2u);
    // Each separator stands in the middle of a 2 wide gap, at x 60 between the first item's end at
    // 59 and the next start at 61, from y 10 to 30.
    EXPECT_EQ(d.separators[0].from, (Point{60, 10}));
    EXPECT_EQ(d.separators[0].to, (Point{60, 30}));
    EXPECT_EQ(d.separators[1].from, (Point{105, 10}));
}

TEST_F(CandidateViewTest, RowShowsNineAtMost) {
    CandidateView v(numbered(12), 0, false, 12, measurer);
    EXPECT_EQ(v.itemWidths().size(), 9u);
    EXPECT_EQ(v.drawing({400, 40}).items.size(), 9u);
}

TEST_F(CandidateViewTest, EmptyPages) {
    CandidateView row({}, 0, false, 9, measurer);
    EXPECT_EQ(row.intrinsicContentSize(), (Size{0, 40}));
    EXPECT_TRUE(row.drawing({16, 40}).items.empty());
    EXPECT_EQ(row.hitTest({0, 20}), std::nullopt);

    CandidateView grid({}, 0, true, 9, measurer);
    EXPECT_EQ(grid.rows(), 0);
    // An empty grid is still 16 wide, the same 8 * 2 the nine-column grid adds to its cells, and
    // 12 high with no rows.
    EXPECT_EQ(grid.intrinsicContentSize(), (Size{8 * 2, 12}));
    EXPECT_EQ(grid.hitTest({0, 7}), std::nullopt);
}

TEST_F(CandidateViewTest, GridOfTwelveInNineColumnsNumbersOnlyTheSelectedRow) {
    auto page = numbered(12);
    page[3].text = "一二三";  // the widest item sets the common cell width
    CandidateView v(page, 10, true, 9, measurer);
    EXPECT_EQ(v.cellWidth(), 75);
    EXPECT_EQ(v.rows(), 2);
    EXPECT_EQ(v.intrinsicContentSize(), (Size{9 * 75 + 8 * 2, 2 * 28 + 2 + 12}));

    auto d = v.drawing({9 * 75 + 8 * 2 + 16, 70});
    ASSERT_EQ(d.items.size(), 12u);
    for (const auto& it : d.items) {
        SCOPED_TRACE(it.index);
        int r = it.index / 9, c = it.index % 9;
        // Indices 0 to 8 fill the row at y 36 and 9 to 11 the row at y 6, so the first row is the
        // upper one with y growing upward. Columns step by the 75 cell plus the 2 gap.
        EXPECT_EQ(it.rect, (Rect{c * 77.0, r == 0 ? 36.0 : 6.0, 75, 28}));
        // Only the row holding the selected index 10 carries number labels, 1 to 3 for its three
        // cells.
        EXPECT_EQ(it.label, r == 1 ? std::to_string(c + 1) : "");
        EXPECT_EQ(it.textX, c * 77.0 + 19);
        EXPECT_EQ(it.selected, it.index == 10);
    }
}

TEST_F(CandidateViewTest, GridStopsAtFiveRowsAndAlignsWideLabelsRight) {
    CandidateView v(numbered(120), 0, true, 10, measurer);
    EXPECT_EQ(v.rows(), 5);
    // 120 candidates at 10 per page would need 12 rows; rows stop at 5, so 50 items are drawn.
    EXPECT_EQ(v.intrinsicContentSize().height, 5 * 28 + 4 * 2 + 12);
    auto d = v.drawing({0, 160});
    ASSERT_EQ(d.items.size(), 50u);
    // "10" is 14 wide in a 7 wide slot: it sticks out to the left rather than into the text.
    EXPECT_EQ(d.items[9].label, "10");
    EXPECT_EQ(d.items[9].labelX, d.items[9].rect.x + 8 + (7 - 14));
}

TEST_F(CandidateViewTest, RowHitTesting) {
    CandidateView v(texts({"你好", "你", "拟好的"}), 0, false, 9, measurer);
    struct Case {
        double x;
        std::optional<int> index;
    };
    // Item edges hit at both ends (59, 61 and 104), while points in the 2 wide gaps, such as 59.5
    // and 181.5, and points before 0 hit nothing.
    const Case cases[] = {{0, 0},   {59, 0},  {59.5, std::nullopt},  {61, 1},           {104, 1},
                          {106, 2}, {181, 2}, {181.5, std::nullopt}, {-1, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(v.hitTest({c.x, 20}), c.index);
    }
}

TEST_F(CandidateViewTest, GridHitTesting) {
    // 12 cells of 59 in 9 columns: rows from the top 0 (indices 0-8) and 1 (9-11); the bottom
    // row starts at y 6, the top one at 36.
    CandidateView v(numbered(12), 0, true, 9, measurer);
    ASSERT_EQ(v.cellWidth(), 59);
    struct Case {
        Point p;
        std::optional<int> index;
    };
    // The top row spans y 36 to 64 and the bottom one 6 to 34, so 5.9 and 66 miss. Columns step by
    // 61, the 59 cell plus the 2 gap.
    const Case cases[] = {
        {{1, 40}, 0},
        {{1, 10}, 9},
        {{61 * 2 + 1, 10}, 11},
        {{61 * 3 + 1, 10}, std::nullopt},  // past the page's end
        {{61 * 8 + 1, 40}, 8},
        {{61 * 9 + 1, 40}, std::nullopt},  // past the last column
        {{1, 5.9}, std::nullopt},
        {{1, 66}, std::nullopt},  // below and above the rows
        {{-0.5, 40}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(v.hitTest(c.p), c.index);
    }
}

TEST(CandidateColors, TextRoleFollowsTheKindBeforeTheSelection) {
    struct Case {
        Candidate c;
        bool selected;
        ColorRole role;
    };
    // The candidate's kind outranks the selection: correction wins over sentence, and sentence
    // over guess. Only a plain candidate takes selectedText or text by whether it is selected.
    const Case cases[] = {
        {{"a", 0, "", true, true, true}, true, ColorRole::correction},
        {{"a", 0, "", true, false, false}, false, ColorRole::correction},
        {{"a", 0, "", false, true, true}, true, ColorRole::sentence},
        {{"a", 0, "", false, false, true}, true, ColorRole::guess},
        {plain("a"), true, ColorRole::selectedText},
        {plain("a"), false, ColorRole::text},
    };
    for (const auto& c : cases) EXPECT_EQ(textColorRole(c.c, c.selected), c.role);
}

TEST(CandidateColors, EachRoleDiffersBetweenAppearances) {
    EXPECT_EQ(colorFor(ColorRole::background, Appearance::light), (Rgba{1, 1, 1, 0.96}));
    EXPECT_EQ(colorFor(ColorRole::background, Appearance::dark), (Rgba{0.17, 0.17, 0.18, 0.96}));
    EXPECT_EQ(colorFor(ColorRole::correction, Appearance::light), (Rgba{0.9, 0.49, 0.0, 1}));
    EXPECT_EQ(colorFor(ColorRole::selectedText, Appearance::dark), (Rgba{1, 1, 1, 1}));
    const ColorRole all[] = {
        ColorRole::background, ColorRole::separator,          ColorRole::numberLabel,
        ColorRole::text,       ColorRole::selectedBackground, ColorRole::selectedText,
        ColorRole::correction, ColorRole::sentence,           ColorRole::guess};
    for (auto role : all) {
        SCOPED_TRACE(int(role));
        EXPECT_NE(colorFor(role, Appearance::light), colorFor(role, Appearance::dark));
    }
}

TEST(CandidateColors, AppearancePreference) {
    EXPECT_EQ(effectiveAppearance(forcedAppearance("light"), true), Appearance::light);
    EXPECT_EQ(effectiveAppearance(forcedAppearance("dark"), false), Appearance::dark);
    // Only the exact lowercase "light" and "dark" force an appearance. Anything else, "Dark"
    // included, follows the system flag, which picks dark when true.
    for (const char* follow : {"system", "", "Dark", "bogus"}) {
        SCOPED_TRACE(follow);
        EXPECT_EQ(forcedAppearance(follow), std::nullopt);
        EXPECT_EQ(effectiveAppearance(forcedAppearance(follow), true), Appearance::dark);
        EXPECT_EQ(effectiveAppearance(forcedAppearance(follow), false), Appearance::light);
    }
}

}  // namespace
}  // namespace tavo::fe
