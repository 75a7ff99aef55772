#include "core/candidate_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fakes/fake_chinese_converter.h"

namespace tavo::fe {
namespace {

Candidate named(std::string text) {
    Candidate c;
    c.text = std::move(text);
    return c;
}

// c0, c1, … c<n-1>.
std::vector<Candidate> numbered(int n) {
    std::vector<Candidate> list;
    for (int i = 0; i < n; ++i) list.push_back(named("c" + std::to_string(i)));
    return list;
}

// Plays `moves` on `page`: u d l r (selection), n p (next, previous page), g (open the grid).
// Returns what the last move reported.
CandidatePage::Moved play(CandidatePage& page, std::string_view moves) {
    using Moved = CandidatePage::Moved;
    constexpr std::pair<char, CandidateDirection> kDirections[] = {
        {'u', CandidateDirection::up},
        {'d', CandidateDirection::down},
        {'l', CandidateDirection::left},
        {'r', CandidateDirection::right},
    };
    auto turned = [](bool done) { return done ? Moved::page : Moved::nothing; };
    Moved last = Moved::nothing;
    for (char m : moves) {
        if (m == 'g') {
            page.openGrid();
        } else if (m == 'n' || m == 'p') {
            last = turned(m == 'n' ? page.nextPage() : page.previousPage());
        } else {
            auto d = std::find_if(std::begin(kDirections), std::end(kDirections),
                                  [m](const auto& entry) { return entry.first == m; });
            if (d == std::end(kDirections)) {
                ADD_FAILURE() << "unknown move " << m;
                continue;
            }
            last = page.move(d->second);
        }
    }
    return last;
}

struct MoveCase {
    const char* name;
    int count;  // candidates in the list
    int columns;
    const char* moves;
    int page;
    int selected;  // on the page
    CandidatePage::Moved last;
};

TEST(CandidatePage, MovesThroughRowsPagesAndTheGrid) {
    using M = CandidatePage::Moved;
    const MoveCase cases[] = {
        {"right moves along the row", 20, 9, "rr", 0, 2, M::selection},
        {"left from the first wraps to the last", 20, 9, "l", 0, 8, M::selection},
        {"right from the last wraps to the first", 20, 9, "lr", 0, 0, M::selection},
        {"down and up move along the row too", 20, 9, "ddu", 0, 1, M::selection},
        {"the next page starts at its first", 20, 9, "rrn", 1, 0, M::page},
        {"a short last page wraps within itself", 20, 9, "nnl", 2, 1, M::selection},
        {"no page after the last", 18, 9, "nn", 1, 0, M::nothing},
        {"no page before the first", 18, 9, "p", 0, 0, M::nothing},
        {"an empty list moves nothing", 0, 9, "r", 0, 0, M::nothing},
        {"the grid goes a row down", 60, 9, "gd", 0, 9, M::selection},
        {"left stops at the grid's first cell", 60, 9, "gl", 0, 0, M::selection},
        {"right stops at the page's last cell", 12, 9, "gdrrrr", 0, 11, M::selection},
        {"down from a short last row stays", 12, 9, "grrrd", 0, 3, M::selection},
        {"down from the last row turns the page", 60, 9,
         "grrdddd"
         "d",
         1, 0, M::page},
        {"down on the last page's last row stays", 45, 9,
         "gdddd"
         "d",
         0, 36, M::selection},
        {"up from the first row lands in the same column", 60, 9, "gnrru", 0, 38, M::page},
        {"up on the first page's first row stays", 60, 9, "gru", 0, 1, M::selection},
        {"a grid of three columns", 30, 3,
         "gdddd"
         "d",
         1, 0, M::page},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        CandidatePage page(numbered(c.count), c.columns);
        EXPECT_EQ(play(page, c.moves), c.last);
        EXPECT_EQ(page.page(), c.page);
        EXPECT_EQ(page.selectedIndex(), c.selected);
        // The page is always the slice of the list where it says it starts.
        EXPECT_EQ(page.pageStart(), c.page * page.pageSize());
        ASSERT_LE(page.candidates().size(), static_cast<std::size_t>(page.pageSize()));
        for (std::size_t i = 0; i < page.candidates().size(); ++i) {
            EXPECT_EQ(page.candidates()[i], page.all()[page.pageStart() + i]);
        }
        EXPECT_EQ(page.globalSelection(), page.pageStart() + page.selectedIndex());
    }
}

TEST(CandidatePage, PagesKnowTheirNeighboursAndSizes) {
    CandidatePage page(numbered(10), 9);
    EXPECT_FALSE(page.hasPreviousPage());
    EXPECT_TRUE(page.hasNextPage());
    EXPECT_EQ(page.candidates().size(), 9u);
    ASSERT_TRUE(page.nextPage());
    EXPECT_TRUE(page.hasPreviousPage());
    EXPECT_FALSE(page.hasNextPage());
    EXPECT_EQ(page.candidates(), std::vector<Candidate>{named("c9")});

    EXPECT_FALSE(CandidatePage(numbered(9), 9).hasNextPage());
    EXPECT_FALSE(CandidatePage().hasNextPage());

    // The grid holds five rows; opening it goes back to the first page.
    page.openGrid();
    EXPECT_EQ(page.page(), 0);
    EXPECT_EQ(page.pageSize(), 45);
    EXPECT_EQ(page.candidates().size(), 10u);
}

TEST(CandidatePage, DigitsPickOnThePageOrInTheSelectedRowOfTheGrid) {
    CandidatePage row(numbered(100), 5);
    EXPECT_EQ(row.globalIndexForDigit(3), 2);
    // Past the page: counted on into the next one.
    EXPECT_EQ(row.globalIndexForDigit(7), 6);
    row.nextPage();
    EXPECT_EQ(row.globalIndexForDigit(1), 5);

    CandidatePage grid(numbered(100), 9);
    grid.openGrid();
    grid.move(CandidateDirection::down);
    grid.move(CandidateDirection::right);
    EXPECT_EQ(grid.globalIndexForDigit(2), 10);
    grid.nextPage();
    EXPECT_EQ(grid.globalIndexForDigit(9), 45 + 8);
    EXPECT_EQ(grid.globalIndexOnPage(3), 48);
}

TEST(CandidatePage, ANewListOrColumnCountTakesEffectAtTheNextCut) {
    CandidatePage page(numbered(20), 9);
    page.openGrid();
    page.move(CandidateDirection::right);
    // A changed composition: first page, first candidate, still the grid.
    page.replaceAll(numbered(50));
    EXPECT_TRUE(page.isExpanded());
    EXPECT_EQ(page.selectedIndex(), 0);
    EXPECT_EQ(page.candidates().size(), 45u);

    page.setColumns(3);
    EXPECT_EQ(page.candidates().size(), 45u);  // the page already cut stays
    page.replaceAll(numbered(50));
    EXPECT_EQ(page.candidates().size(), 15u);

    page.select(99);
    EXPECT_EQ(page.selectedIndex(), 14);
    page.clear();
    EXPECT_FALSE(page.isExpanded());
    EXPECT_TRUE(page.all().empty());
    EXPECT_TRUE(page.candidates().empty());
    EXPECT_EQ(page.globalSelection(), 0);
}

// Converted, the page turns only what it shows, and the first candidate after it to know
// whether a page follows; the engine's candidate behind each shown one stays at hand for commits.
TEST(CandidatePage, ConvertsThePageShownAndTheNextWhenTurnedTo) {
    FakeChineseConverter converter;
    converter.characters = {{"c", "C"}};
    converter.forms = {{"发", {"發", "髮"}}};
    // c0 … c9, then 发 and three words that convert to texts already shown.
    std::vector<Candidate> engine = numbered(10);
    engine.push_back(named("发"));
    for (const char* repeat : {"C0", "C1", "C2"}) engine.push_back(named(repeat));

    CandidatePage page;
    page.setColumns(3);
    page.replaceAll(engine, &converter, ChineseVariant::traditional);
    EXPECT_EQ(converter.asked, std::vector<std::string>{"c0\nc1\nc2\nc3"});
    EXPECT_EQ(page.candidates(), (std::vector<Candidate>{named("C0"), named("C1"), named("C2")}));
    EXPECT_TRUE(page.hasNextPage());

    ASSERT_TRUE(page.nextPage());
    EXPECT_EQ(converter.asked.back(), "c4\nc5\nc6");
    EXPECT_EQ(page.candidates().front(), named("C3"));
    // A digit past the page converts as far as it reaches.
    ASSERT_NE(page.at(page.globalIndexOnPage(4)), nullptr);
    EXPECT_EQ(*page.at(page.globalIndexOnPage(4)), named("C7"));
    EXPECT_EQ(page.engineCandidate(page.globalIndexOnPage(4)), named("c7"));

    // 发 gives two; the repeats after it give nothing, so no page follows the one holding 髮.
    ASSERT_TRUE(page.nextPage());
    ASSERT_TRUE(page.nextPage());
    EXPECT_EQ(page.candidates(), (std::vector<Candidate>{named("C9"), named("發"), named("髮")}));
    EXPECT_EQ(page.engineCandidate(page.globalIndexOnPage(2)), named("发"));
    EXPECT_FALSE(page.hasNextPage());
    EXPECT_EQ(page.at(page.globalIndexOnPage(3)), nullptr);
    EXPECT_EQ(page.all().size(), 12u);
    EXPECT_EQ(page.engineList(), engine);

    // Simplified: shown as given, nothing converted.
    converter.asked.clear();
    page.replaceAll(engine, &converter, ChineseVariant::simplified);
    EXPECT_EQ(page.all(), engine);
    EXPECT_TRUE(converter.asked.empty());
}

}  // namespace
}  // namespace tavo::fe
