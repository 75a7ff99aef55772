#include "lexicon/text_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>

namespace tavo::core {
namespace {

// Random adds, finds and erasures against an ordered map, through growth and at up to 80 % of the
// slots in use, where probe runs are long and wrap around: every case of the backward shift on
// erasure is met.
TEST(TextTable, AgreesWithAMapThroughGrowthAndErasures) {
    TextTable table;
    std::map<std::string, std::uint32_t> expected;
    std::deque<std::string> keys;  // stable storage for the table's views
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        std::string text("t");
        text += std::to_string(random() % 3000);
        const bool erase = random() % 3 == 0;
        if (erase) {
            TextTable::Entry* found = table.find(text);
            ASSERT_EQ(found != nullptr, expected.contains(text)) << text;
            if (found != nullptr) {
                table.erase(*found);
                expected.erase(text);
            }
        } else {
            TextTable::Entry& entry = table.find_or_add(text, [&] {
                keys.push_back(text);
                return std::string_view(keys.back());
            });
            entry.freq += 1;
            expected[text] += 1;
        }
        ASSERT_EQ(table.size(), expected.size());
    }
    for (const auto& [text, freq] : expected) {
        const TextTable::Entry* found = table.find(text);
        ASSERT_NE(found, nullptr) << text;
        EXPECT_EQ(found->freq, freq) << text;
        EXPECT_EQ(found->text(), text);
    }
    std::size_t visited = 0;
    table.for_each([&](const TextTable::Entry& e) {
        ++visited;
        EXPECT_TRUE(expected.contains(std::string(e.text())));
    });
    EXPECT_EQ(visited, expected.size());
}

TEST(TextTable, KeepsTheEmptyTextAndRefusesASecondAdd) {
    StringArena arena;
    LexiconTextTable table;
    EXPECT_EQ(table.find(""), nullptr);
    EXPECT_TRUE(table.add(arena.add(""), 3, arena.add("kong")));
    EXPECT_FALSE(table.add(arena.add(""), 5, arena.add("kong")));
    ASSERT_NE(table.find(""), nullptr);
    EXPECT_EQ(table.find("")->freq, 3u);
    EXPECT_EQ(table.find("")->reading(), "kong");
}

}  // namespace
}  // namespace tavo::core
