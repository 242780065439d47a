// Blend tables, the lerp step, 8-bit planes and the shared clipping rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pixels/blend.h"
#include "pixels/plane.h"

namespace brisolan {
namespace {

// Every entry of the four tables against its integer formula, written independently
// of the table builder (signed step computed on the magnitude, compared modulo 256).
TEST(BlendTables, EveryEntryMatchesItsFormula) {
    BuildBlendTables();  // idempotent: the tables are complete before it runs
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const int k = b < 128 ? b : b - 256;
            const int mag = 2 * a * std::abs(k) / 255;
            const int lerp = k < 0 ? -mag : mag;
            ASSERT_EQ(LerpTable[a][b], static_cast<uint8_t>(lerp & 255)) << a << "," << b;
            ASSERT_EQ(MulTable[a][b], a * b / 255) << a << "," << b;
            ASSERT_EQ(MulDivTable[a][b], a * b / 255) << a << "," << b;
            ASSERT_EQ(FadeTable[a][b], 255 - a * (255 - b) / 255) << a << "," << b;
        }
    }
}

TEST(BlendTables, NamedEntries) {
    EXPECT_EQ(LerpTable[255][127], 254);
    EXPECT_EQ(LerpTable[255][129], 2);  // k = -127: -254 stored modulo 256
    EXPECT_EQ(LerpTable[0][77], 0);
    EXPECT_EQ(MulTable[255][255], 255);
    EXPECT_EQ(MulDivTable[255][255], 255);
    EXPECT_EQ(MulTable[128][255], 128);
    EXPECT_EQ(FadeTable[128][0], 127);
    EXPECT_EQ(FadeTable[40][255], 255);
    EXPECT_EQ(FadeTable[255][99], 99);
    // The tables are laid out row-major: [a][b] at a * 256 + b.
    EXPECT_EQ(&MulTable[3][5], &MulTable.v[0][0] + 3 * 256 + 5);
}

TEST(LerpStep, EndpointsAndWeights) {
    EXPECT_EQ(LerpStep(0, 255, 255), 254);
    EXPECT_EQ(LerpStep(255, 0, 255), 1);
    EXPECT_EQ(LerpStep(200, 10, 0), 200);
    EXPECT_EQ(LerpStep(0, 255, 128), 127);
}

// For every (o, t, a): the result stays within two levels of the exact
// o + a (t - o) / 255 (so never outside 0..255), and weight 0 keeps o.
TEST(LerpStep, StaysWithinTwoLevelsOfExact) {
    for (int a = 0; a < 256; ++a) {
        for (int o = 0; o < 256; ++o) {
            for (int t = 0; t < 256; ++t) {
                const int r = LerpStep(static_cast<uint8_t>(o), static_cast<uint8_t>(t),
                                       static_cast<uint8_t>(a));
                const double exact = o + a * (t - o) / 255.0;
                ASSERT_LE(std::abs(r - exact), 2.0) << o << " " << t << " " << a;
                if (a == 0) {
                    ASSERT_EQ(r, o);
                }
            }
        }
    }
}

// A plane filled with distinct values v(x, y) = (x + 16 y) & 255.
void FillPattern(Plane& c, int seed = 0) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) c.Row(y)[x] = static_cast<uint8_t>(x + 16 * y + seed);
}

TEST(Plane, CreateSizeAndBottomUpRows) {
    Plane c;
    EXPECT_EQ(c.Width(), 4);
    EXPECT_EQ(c.Height(), 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.Pixels()[i], 0);

    ASSERT_TRUE(c.SetSize(5, 3));
    EXPECT_EQ(c.Width(), 5);
    EXPECT_EQ(c.Height(), 3);
    // Row 0 (the top) is stored last, the bottom row first.
    EXPECT_EQ(c.Rows()[0], 10);
    EXPECT_EQ(c.Rows()[2], 0);
    EXPECT_EQ(c.Row(0), c.Pixels() + 10);
    c.Row(2)[1] = 9;
    EXPECT_EQ(c.Pixels()[1], 9);

    // A plane is resized every time, even to the same size, and comes back zeroed.
    ASSERT_TRUE(c.SetSize(5, 3));
    EXPECT_EQ(c.Pixels()[1], 0);
}

TEST(Plane, RefusesEmptyAndAbsurdSizes) {
    Plane c;
    ASSERT_TRUE(c.SetSize(6, 2));
    c.Fill(7);
    const struct {
        int32_t w, h;
    } refused[] = {
        {0, 5},
        {5, 0},
        {-1, -1},
        {Plane::MaxPlaneSide + 1, 1},
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, 3},
        {16384, 16385},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(c.SetSize(r.w, r.h)) << r.w << "x" << r.h;
        EXPECT_EQ(c.Width(), 6);
        EXPECT_EQ(c.Height(), 2);
        EXPECT_EQ(c.GetValue(5, 1), 7);
    }
    EXPECT_TRUE(Plane::IsSizeAllowed(16384, 16384, 4));
    EXPECT_FALSE(Plane::IsSizeAllowed(16384, 16384, 5));
    EXPECT_TRUE(Plane::IsSizeAllowed(1, 1, 1));
}

TEST(Plane, BlendValueAndGetValue) {
    Plane c;
    c.Fill(0);
    c.BlendValue(1, 1, 255, 255);
    EXPECT_EQ(c.GetValue(1, 1), 255);  // 255 stores exactly, no 254
    c.BlendValue(2, 1, 255, 128);
    EXPECT_EQ(c.GetValue(2, 1), 127);
    c.BlendValue(3, 1, 200, 0);
    EXPECT_EQ(c.GetValue(3, 1), 0);

    // Outside the plane: nothing anywhere.
    Plane before;
    before.Fill(0);
    c.CopyRectTo(before, 0, 0, 4, 4, 0, 0);
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 4}, {INT32_MIN, INT32_MAX}}) {
        c.BlendValue(x, y, 99, 255);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.GetValue(x, y), before.GetValue(x, y));

    // Reads clamp: (-5, height + 10) is column 0 of the bottom row.
    FillPattern(c);
    EXPECT_EQ(c.GetValue(-5, c.Height() + 10), c.Row(3)[0]);
    EXPECT_EQ(c.GetValue(100, -100), c.Row(0)[3]);
}

TEST(Plane, FillRectClips) {
    struct Case {
        int32_t x, y, w, h;
        int32_t expectX, expectY, expectW, expectH;  // expectW 0: nothing written
    };
    const Case cases[] = {
        {1, 1, 2, 2, 1, 1, 2, 2},
        {-2, 0, 4, 1, 0, 0, 2, 1},   // negative X shortens W
        {-3, -3, 3, 8, 0, 0, 0, 0},  // ends exactly at the left edge: nothing
        {0, -2, 8, 3, 0, 0, 8, 1},   // negative Y shortens H
        {6, 4, 10, 10, 6, 4, 2, 2},  // cut at right and bottom
        {8, 0, 1, 1, 0, 0, 0, 0},    // X = width
        {0, 6, 1, 1, 0, 0, 0, 0},    // Y = height
        {2, 2, -1, 3, 0, 0, 0, 0},   // negative W
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 0, 0},
        {-5, -5, INT32_MAX, INT32_MAX, 0, 0, 8, 6},
    };
    for (const Case& k : cases) {
        Plane c;
        ASSERT_TRUE(c.SetSize(8, 6));
        c.FillRect(k.x, k.y, k.w, k.h, 9);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= k.expectX && x < k.expectX + k.expectW && y >= k.expectY &&
                                y < k.expectY + k.expectH;
                ASSERT_EQ(c.GetValue(x, y), in ? 9 : 0)
                    << "rect " << k.x << "," << k.y << "," << k.w << "," << k.h << " at " << x
                    << "," << y;
            }
        }
    }
}

TEST(Plane, ClipBlit) {
    Plane src, dst;
    ASSERT_TRUE(src.SetSize(20, 10));
    ASSERT_TRUE(dst.SetSize(30, 30));
    struct Case {
        BlitRect in;
        bool ok;
        BlitRect out;
    };
    const Case cases[] = {
        // Refused before any change: the rectangle stays as it was.
        {{5, 5, 0, 0, -5, 0}, false, {5, 5, 0, 0, -5, 0}},  // ends at the left edge
        {{5, 5, 0, 0, 0, -5}, false, {5, 5, 0, 0, 0, -5}},
        {{5, 5, 0, 0, 30, 0}, false, {5, 5, 0, 0, 30, 0}},
        {{5, 5, 20, 0, 0, 0}, false, {5, 5, 20, 0, 0, 0}},
        {{5, 5, -6, 0, 0, 0}, false, {5, 5, -6, 0, 0, 0}},  // SrcX + W < 0
        // Clipped.
        {{20, 4, 10, 0, 0, 0}, true, {10, 4, 10, 0, 0, 0}},  // 10 columns overhang
        {{8, 4, 2, 1, -3, 0}, true, {5, 4, 5, 1, 0, 0}},     // negative DstX moves SrcX
        {{8, 4, -2, 0, 1, 1}, true, {6, 4, 0, 0, 3, 1}},     // negative SrcX moves DstX
        {{8, 8, 0, 0, 25, 26}, true, {5, 4, 0, 0, 25, 26}},  // cut at Dest's edges
        {{INT32_MAX, INT32_MAX, 0, 0, 0, 0}, true, {20, 10, 0, 0, 0, 0}},
        // Nothing left after clipping (SrcX + W = 0 passes the first test).
        {{5, 5, -5, 0, 0, 0}, false, {0, 5, 0, 0, 5, 0}},
        // Extreme values: 64-bit arithmetic, no overflow.
        {{INT32_MAX, INT32_MAX, 0, 0, INT32_MIN + 5, 0},
         false,
         {20 + INT32_MIN + 5, 10, -(INT32_MIN + 5), 0, 0, 0}},
    };
    for (const Case& k : cases) {
        BlitRect r = k.in;
        SCOPED_TRACE(testing::Message() << k.in.W << " " << k.in.H << " " << k.in.srcX << " "
                                        << k.in.srcY << " " << k.in.dstX << " " << k.in.dstY);
        EXPECT_EQ(src.ClipBlit(dst, r), k.ok);
        EXPECT_EQ(r.W, k.out.W);
        EXPECT_EQ(r.H, k.out.H);
        EXPECT_EQ(r.srcX, k.out.srcX);
        EXPECT_EQ(r.srcY, k.out.srcY);
        EXPECT_EQ(r.dstX, k.out.dstX);
        EXPECT_EQ(r.dstY, k.out.dstY);
    }
}

TEST(Plane, RectKernels) {
    Plane src, dst;
    src.Fill(200);
    dst.Fill(100);
    src.AddRectTo(dst, 0, 0, 4, 4, 0, 0, 255);
    EXPECT_EQ(dst.GetValue(2, 2), 255);
    dst.Fill(100);
    src.SubtractRectTo(dst, 0, 0, 4, 4, 0, 0, 255);
    EXPECT_EQ(dst.GetValue(2, 2), 0);
    dst.Fill(100);
    src.AddRectTo(dst, 0, 0, 4, 4, 0, 0, 128);
    EXPECT_EQ(dst.GetValue(2, 2), 200);  // 100 + 200 * 128 div 255
    src.SubtractRectTo(dst, 0, 0, 4, 4, 0, 0, 128);
    EXPECT_EQ(dst.GetValue(2, 2), 100);
    src.AddRectTo(dst, 0, 0, 4, 4, 0, 0, 0);
    src.SubtractRectTo(dst, 0, 0, 4, 4, 0, 0, 0);
    EXPECT_EQ(dst.GetValue(2, 2), 100);  // opacity 0 adds MulTable[0][s] = 0

    src.Fill(0x0F);
    dst.Fill(0x3C);
    src.AndRectTo(dst, 0, 0, 4, 4, 0, 0);
    EXPECT_EQ(dst.GetValue(0, 0), 0x0C);
}

// The kernels walk the clipped rectangle row by row: check placement against a
// per-value model on a patterned source and odd rectangles.
TEST(Plane, RectKernelsFollowTheClip) {
    Plane src, dst;
    ASSERT_TRUE(src.SetSize(7, 5));
    ASSERT_TRUE(dst.SetSize(6, 9));
    FillPattern(src, 3);
    const BlitRect rects[] = {{3, 2, 1, 1, 2, 3}, {10, 10, -2, -1, 1, 0}, {4, 4, 3, 2, -2, 7}};
    for (const BlitRect& in : rects) {
        dst.Fill(1);
        src.CopyRectTo(dst, in.srcX, in.srcY, in.W, in.H, in.dstX, in.dstY);
        BlitRect r = in;
        ASSERT_TRUE(src.ClipBlit(dst, r));
        for (int y = 0; y < dst.Height(); ++y) {
            for (int x = 0; x < dst.Width(); ++x) {
                const bool in2 = x >= r.dstX && x < r.dstX + r.W && y >= r.dstY && y < r.dstY + r.H;
                const uint8_t want =
                    in2 ? src.GetValue(x - r.dstX + r.srcX, y - r.dstY + r.srcY) : 1;
                ASSERT_EQ(dst.GetValue(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(Plane, KernelIntoItselfIsRefused) {
    Plane c;
    FillPattern(c);
    EXPECT_DEBUG_DEATH(c.AddRectTo(c, 0, 0, 4, 4, 1, 0, 255), "");
#ifdef NDEBUG
    EXPECT_EQ(c.GetValue(1, 0), 1);  // unchanged
#endif
}

TEST(Polygon, Bounds) {
    int32_t x, y, w, h;
    const IntPoint one[] = {{10, 20}};
    EXPECT_TRUE(PolygonBounds(one, 1, x, y, w, h));
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 18);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    const IntPoint tri[] = {{5, 9}, {-3, 40}, {12, 1}};
    EXPECT_TRUE(PolygonBounds(tri, 3, x, y, w, h));
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(w, 19);
    EXPECT_EQ(h, 43);
    // No points: an empty rectangle, and the caller is told to skip.
    EXPECT_FALSE(PolygonBounds(tri, 0, x, y, w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(Swap, Helpers) {
    int32_t a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    float f = 1.5f, g = -2.0f;
    SwapSingle(f, g);
    EXPECT_EQ(f, -2.0f);
    uint8_t p = 3, q = 4;
    SwapByte(p, q);
    EXPECT_EQ(q, 3);
}

}  // namespace
}  // namespace brisolan
