#include "platform/linux/font_text_measurer.h"

#include <gtest/gtest.h>

namespace tavo::fe {
namespace {

TEST(FontTextMeasurer, AddsAdvancesAndFallsBackForChinese) {
    auto m = FontTextMeasurer::create();
    if (!m) GTEST_SKIP() << "no font installed";
    double nine = m->width("9", 14);
    EXPECT_GT(nine, 4);
    EXPECT_LT(nine, 14);
    EXPECT_DOUBLE_EQ(m->width("99", 14), 2 * nine);
    EXPECT_DOUBLE_EQ(m->width("9", 28), 2 * nine);
    EXPECT_EQ(m->width("", 16), 0);
    EXPECT_EQ(m->width("9", 0), 0);
    // Ideographs come from a fallback font when the first has none; every font draws them square.
    double hao = m->width("好", 16);
    EXPECT_GT(hao, 12);
    EXPECT_LE(hao, 17);
    EXPECT_DOUBLE_EQ(m->width("你好", 16), m->width("你", 16) + hao);
    // A stray byte is measured like the replacement character a view draws for it.
    EXPECT_DOUBLE_EQ(m->width("\xff", 16), m->width("\xef\xbf\xbd", 16));
}

}  // namespace
}  // namespace tavo::fe
