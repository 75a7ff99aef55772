/*
 * Table tests for the three list edits, each applied with the IBus engine tavo to lists built from
 * a few fixed entries. Lists are compared whole, so order and duplicates both count.
 */
#include "source_list.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quendel {

// gtest finds this PrintTo by argument-dependent lookup in DesktopSource's namespace and uses it
// to print entries in failure messages.
void PrintTo(const DesktopSource& s, std::ostream* os) {
    *os << "('" << s.type << "', '" << s.name << "')";
}

namespace {

const DesktopSource kTavo{"ibus", "tavo"};
const DesktopSource kUs{"xkb", "us"};
const DesktopSource kDe{"xkb", "de+neo"};
const DesktopSource kOther{"ibus", "other"};
// Same name, another kind: a keyboard layout that happens to be called like the engine.
const DesktopSource kTavoLayout{"xkb", "tavo"};

TEST(DesktopSourceLists, AddingPutsTavoOnceAtTheEnd) {
    struct Case {
        const char* label;
        DesktopSources before;
        DesktopSources after;
    };
    // The last case shows that equality compares the kind as well as the name.
    const Case cases[] = {
        {"empty", {}, {kTavo}},
        {"the user's sources keep their order", {kDe, kOther, kUs}, {kDe, kOther, kUs, kTavo}},
        {"already there: unchanged", {kUs, kTavo, kOther}, {kUs, kTavo, kOther}},
        {"a layout of the same name is another source", {kTavoLayout}, {kTavoLayout, kTavo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(with_source(c.before, kTavo), c.after);
    }
}

TEST(DesktopSourceLists, SelectingPutsTavoFirstOnce) {
    struct Case {
        const char* label;
        DesktopSources before;
        DesktopSources after;
    };
    // For example, from the end: {us, other, tavo} becomes {tavo, us, other}.
    const Case cases[] = {
        {"empty", {}, {kTavo}},
        {"new: first, the others follow in order", {kUs, kOther}, {kTavo, kUs, kOther}},
        {"from the middle", {kUs, kTavo, kOther}, {kTavo, kUs, kOther}},
        {"from the end", {kUs, kOther, kTavo}, {kTavo, kUs, kOther}},
        {"already first", {kTavo, kUs}, {kTavo, kUs}},
        {"duplicates collapse", {kTavo, kUs, kTavo}, {kTavo, kUs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(with_source_first(c.before, kTavo), c.after);
    }
}

TEST(DesktopSourceLists, RemovingTakesOnlyTavoOut) {
    struct Case {
        const char* label;
        DesktopSources before;
        DesktopSources after;
    };
    // without_source drops every equal entry, not just the first, and leaves kTavoLayout since its
    // kind differs.
    const Case cases[] = {
        {"empty", {}, {}},
        {"the rest keeps its order", {kDe, kTavo, kUs, kOther}, {kDe, kUs, kOther}},
        {"absent: unchanged", {kUs, kTavoLayout}, {kUs, kTavoLayout}},
        {"every copy", {kTavo, kUs, kTavo}, {kUs}},
        {"the only source", {kTavo}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(without_source(c.before, kTavo), c.after);
    }
}

}  // namespace
}  // namespace quendel
