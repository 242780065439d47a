// The colour picker's square, hue picture and colour search.
#include "panels/color_square.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brisolan {
namespace {

uint32_t Px(const Surface& s, int x, int y) {
    return s.GetPixel(x, y) & 0xFFFFFF;
}

TEST(ColorSquare, RedSquareFollowsTheLerpSteps) {
    Surface sq;
    BuildColorSquare(sq, 0xFF0000);
    EXPECT_EQ(Px(sq, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Px(sq, 64, 0), 0xFF8080u);   // 255 + Trunc(2 x 128 x -127 / 255)
    EXPECT_EQ(Px(sq, 127, 0), 0xFF0202u);  // stops short of pure red
    EXPECT_EQ(Px(sq, 0, 1), 0xFCFCFCu);    // 255 becomes 252 in row 1
    EXPECT_EQ(Px(sq, 0, 64), 0x7E7E7Eu);   // and 126 in row 64
    for (int x = 0; x < 128; ++x) ASSERT_EQ(Px(sq, x, 127), 0u) << x;
    EXPECT_EQ(PickedColor(sq, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(PickedColor(sq, 0, 127), 0u);
    EXPECT_EQ(PickedColor(sq, 127, 0), 0xFF0202u);
}

TEST(ColorSquare, HuePictureTellingRows) {
    const struct {
        int row;
        uint32_t color;
    } rows[] = {{0, 0xFF0000}, {32, 0x7300FF}, {64, 0x00FFF2}, {96, 0x77FF00}, {127, 0xFF0E00}};
    for (auto r : rows) EXPECT_EQ(HueAt(r.row), r.color) << r.row;
    // Blue near row 43, cyan at 64, green near 85, yellow near 107.
    EXPECT_EQ(HueAt(43) & 0xFF, 0xFFu);
    EXPECT_LT(HueAt(43) >> 16, 0x20u);
    EXPECT_LT(HueAt(85) & 0xFF, 0x20u);
    EXPECT_GE(HueAt(107) >> 16, 0xF0u);
    EXPECT_GE(HueAt(107) >> 8 & 0xFF, 0xF0u);
    Surface pic;
    BuildHuePicture(pic);
    EXPECT_EQ(Px(pic, 19, 32), 0x7300FFu);
}

// The coarse search relies on the small square being the full one sampled every 8 pixels.
TEST(ColorSquare, CoarseSquareSamplesTheFullOne) {
    for (int row : {0, 20, 64, 100, 127}) {
        Surface sq;
        BuildColorSquare(sq, HueAt(row));
        uint32_t coarse[256];
        BuildCoarseSquare(HueAt(row), coarse);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(coarse[y * 16 + x], Px(sq, 8 * x, 8 * y)) << row << " " << x << "," << y;
    }
}

TEST(ColorSquare, MatchColorEndsOnTheNearestPoint) {
    const struct {
        uint32_t color;
        int row, x, y;
    } cases[] = {
        {0xFFFFFF, 0, 0, 0},
        {0x000000, 0, 0, 127},  // the first black point in column order
        {0xFF0000, 0, 127, 0},  // pure red is not in the square: its nearest, 0xFF0202
    };
    for (auto c : cases) {
        ColorMatch m = MatchColor(c.color);
        EXPECT_EQ(m.hueRow, c.row) << std::hex << c.color;
        EXPECT_EQ(m.x, c.x) << std::hex << c.color;
        EXPECT_EQ(m.y, c.y) << std::hex << c.color;
    }
    // A colour the square makes is found exactly.
    Surface sq;
    BuildColorSquare(sq, HueAt(70));
    const uint32_t c = Px(sq, 90, 30);
    ColorMatch m = MatchColor(c);
    Surface found;
    BuildColorSquare(found, HueAt(m.hueRow));
    EXPECT_EQ(Px(found, m.x, m.y), c);
}

}  // namespace
}  // namespace brisolan
