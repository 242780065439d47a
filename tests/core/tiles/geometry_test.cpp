// Mask geometry: the polygon fill against its plain reference form (random polygons,
// duplicates, off-block and crossing-heavy ones), its worked examples, and grow,
// shrink and stair-step smoothing on small masks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tiled_compare.h"
#include "tiled_reference.h"
#include "tiles/tiled_image.h"

namespace brisolan {
namespace {

using testing_blocks::DiffMasks;
using testing_blocks::RandomTwins;

std::vector<IntPoint> RandomPolygon(std::mt19937& rng, int32_t w, int32_t h) {
    const int32_t n = rng() % 10 == 0 ? static_cast<int32_t>(rng() % 4) : 3 + rng() % 40;
    std::vector<IntPoint> pts;
    const int32_t spread = rng() % 3 == 0 ? 400 : 80;
    for (int32_t i = 0; i < n; ++i) {
        if (!pts.empty() && rng() % 6 == 0) {
            pts.push_back(pts.back());  // a duplicate neighbour
            continue;
        }
        pts.push_back({static_cast<int32_t>(rng() % (w + 2 * spread)) - spread,
                       static_cast<int32_t>(rng() % (h + 2 * spread)) - spread});
    }
    if (!pts.empty() && rng() % 5 == 0) pts.push_back(pts.front());  // explicitly closed
    return pts;
}

// n points zigzagging across the block: every row crosses about n edges.
std::vector<IntPoint> Zigzag(int32_t n, int32_t w, int32_t h) {
    std::vector<IntPoint> pts;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = static_cast<int32_t>(int64_t{i} * w / n);
        pts.push_back({x, (i % 2) ? h - 1 : 0});
    }
    pts.push_back({w, h + 5});
    pts.push_back({0, h + 5});
    return pts;
}

TEST(TiledFillPolygon, MatchesReferenceOnRandomPolygons) {
    std::mt19937 rng(21);
    for (int iter = 0; iter < 600; ++iter) {
        const int32_t w = 1 + rng() % 180, h = 1 + rng() % 180;
        const uint32_t seed = rng();
        TiledMask fast, ref;
        if (rng() % 2) {
            RandomTwins(fast, ref, w, h, seed);
        } else {
            fast.SetSize(w, h);
            ref.SetSize(w, h);
        }
        const std::vector<IntPoint> pts = RandomPolygon(rng, w, h);
        const int32_t n = static_cast<int32_t>(pts.size());
        fast.FillPolygon(pts.data(), n);
        reference::FillPolygon(ref, pts.data(), n);
        ASSERT_EQ(DiffMasks(fast, ref), "") << "iter " << iter << " n " << n;
    }
}

TEST(TiledFillPolygon, MatchesReferenceOnLatticePolygons) {
    // Self-intersecting polygons on a coarse lattice: overlapping and collinear edges,
    // crossings at vertices and at equal positions.
    std::mt19937 rng(22);
    for (int iter = 0; iter < 400; ++iter) {
        std::vector<IntPoint> pts;
        const int32_t n = 4 + rng() % 24;
        for (int32_t i = 0; i < n; ++i)
            pts.push_back(
                {static_cast<int32_t>(rng() % 7) * 6, static_cast<int32_t>(rng() % 7) * 6});
        TiledMask fast, ref;
        fast.SetSize(40, 40);
        ref.SetSize(40, 40);
        fast.FillPolygon(pts.data(), n);
        reference::FillPolygon(ref, pts.data(), n);
        ASSERT_EQ(DiffMasks(fast, ref), "") << "iter " << iter;
    }
}

TEST(TiledFillPolygon, MatchesReferenceBeyondAThousandCrossingsPerLine) {
    // More crossings per line than the thousand-entry table the format was built with.
    const std::vector<IntPoint> pts = Zigzag(2400, 300, 40);
    TiledMask fast, ref;
    fast.SetSize(300, 40);
    ref.SetSize(300, 40);
    fast.FillPolygon(pts.data(), static_cast<int32_t>(pts.size()));
    reference::FillPolygon(ref, pts.data(), static_cast<int32_t>(pts.size()));
    EXPECT_EQ(DiffMasks(fast, ref), "");
    EXPECT_GT(fast.TileCount(), 0);
}

TEST(TiledFillPolygon, SquareCoversItsPixels) {
    // Each pass covers 63 of the 64 sub-positions of the corner pixel (2, 2).
    const IntPoint square[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    TiledMask mask;
    mask.SetSize(16, 16);
    mask.FillPolygon(square, 4);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            const int expected = !inside ? 0 : (x == 2 && y == 2) ? 251 : 255;
            EXPECT_EQ(mask.GetChannelValue(x, y), expected) << x << "," << y;
        }
}

TEST(TiledFillPolygon, DegenerateAndEquivalentPolygons) {
    const IntPoint triangle[] = {{0, 0}, {10, 0}, {0, 10}};
    const IntPoint closed[] = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
    TiledMask a, b;
    a.SetSize(32, 32);
    b.SetSize(32, 32);
    a.FillPolygon(triangle, 3);
    b.FillPolygon(closed, 4);
    EXPECT_EQ(DiffMasks(a, b), "");
    EXPECT_EQ(a.GetChannelValue(2, 2), 255);
    const int edge = a.GetChannelValue(5, 4);  // on the slanted edge
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);

    const IntPoint two[] = {{1, 1}, {9, 9}};
    const IntPoint dup[] = {{1, 1}, {9, 9}, {9, 9}};
    const IntPoint negative[] = {{-20, -20}, {-5, -20}, {-5, -3}, {-20, -3}};
    struct Case {
        const IntPoint* pts;
        int32_t n;
    } cases[] = {{two, 2}, {dup, 3}, {negative, 4}, {triangle, 0}, {nullptr, 3}};
    for (const Case& c : cases) {
        TiledMask m;
        m.SetSize(32, 32);
        m.FillPolygon(c.pts, c.n);
        EXPECT_EQ(m.TileCount(), 0) << c.n;
    }
}

TEST(TiledFillPolygon, RecordSizedPolygonIsReadOnlyAndCollapsesRuns) {
    // 65535 points, the most a record holds, in an array of exactly that size (the
    // fill must not write a closing copy behind it): a square whose corners repeat.
    std::vector<IntPoint> pts;
    const IntPoint corners[] = {{10, 10}, {90, 10}, {90, 70}, {10, 70}};
    for (int32_t i = 0; i < 65535; ++i) pts.push_back(corners[i * 4 / 65535]);
    const std::vector<IntPoint> before = pts;
    TiledMask big, square;
    big.SetSize(100, 100);
    square.SetSize(100, 100);
    big.FillPolygon(pts.data(), static_cast<int32_t>(pts.size()));
    square.FillPolygon(corners, 4);
    EXPECT_EQ(DiffMasks(big, square), "");
    EXPECT_TRUE(std::equal(pts.begin(), pts.end(), before.begin(),
                           [](IntPoint a, IntPoint b) { return a.x == b.x && a.y == b.y; }));
}

TEST(TiledFillPolygon, RecordSizedZigzagFinishes) {
    // 65535 points with about 65000 crossings on every row of the band.
    const std::vector<IntPoint> pts = Zigzag(65533, 2000, 60);
    TiledMask mask;
    mask.SetSize(2000, 60);
    mask.FillPolygon(pts.data(), static_cast<int32_t>(pts.size()));
    EXPECT_GT(mask.TileCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Grow, shrink, smoothing.

TEST(TiledMaskMorphology, GrowAndShrink) {
    TiledMask src, dst;
    src.SetSize(70, 40);
    dst.SetSize(70, 40);
    src.BlendChannelValue(65, 20, 255, 255);
    src.DilateTo(dst);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x)
            ASSERT_EQ(dst.GetChannelValue(x, y),
                      (std::abs(x - 65) <= 1 && std::abs(y - 20) <= 1) ? 255 : 0)
                << x << "," << y;
    EXPECT_EQ(dst.TileCount(), 2);  // every tile of the image

    src.FillChannel(128);  // values below 255 count as unset
    src.DilateTo(dst);
    EXPECT_EQ(dst.GetChannelValue(10, 10), 0);

    src.FillChannel(255);
    src.ErodeTo(dst);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            const bool border = x == 0 || y == 0 || x == 69 || y == 39;
            ASSERT_EQ(dst.GetChannelValue(x, y), border ? 0 : 255) << x << "," << y;
        }

    TiledMask other;
    other.SetSize(10, 10);
    src.DilateTo(other);  // another size: refused
    EXPECT_EQ(other.TileCount(), 0);
}

TEST(TiledMaskSmoothing, RampsAlongAStairStep) {
    // 255 for x 0..19 on rows 0..9 and x 0..23 on rows 10..19.
    TiledMask src, dst;
    src.SetSize(64, 64);
    dst.SetSize(64, 64);
    src.FillChannelRect(0, 0, 20, 10, 255);
    src.FillChannelRect(0, 10, 24, 10, 255);
    src.SmoothEdgesTo(dst);
    int changed = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            changed += dst.GetChannelValue(x, y) != src.GetChannelValue(x, y);
    EXPECT_EQ(changed, 13);
    const int row9[] = {230, 153, 102, 51, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dst.GetChannelValue(20 + i, 9), row9[i]) << 20 + i;
    for (int y = 0; y <= 9; ++y) EXPECT_EQ(dst.GetChannelValue(20, y), 5 + 25 * y) << y;
}

TEST(TiledMaskSmoothing, MasksWithoutStepsAreCopied) {
    auto solid = [](TiledMask& m) { m.FillChannelRect(5, 5, 20, 12, 255); };
    auto line = [](TiledMask& m) { m.FillChannelRect(3, 30, 40, 1, 255); };
    auto empty = [](TiledMask&) {};
    for (auto make : {+solid, +line, +empty}) {
        TiledMask src, dst;
        src.SetSize(64, 64);
        dst.SetSize(64, 64);
        make(src);
        src.SmoothEdgesTo(dst);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(dst.GetChannelValue(x, y), src.GetChannelValue(x, y)) << x << "," << y;
    }
}

TEST(TiledMaskSmoothing, RampEndNeverPunchesAHole) {
    // Row 5 is 255 at x 0..30, row 6 at x 0..9 and 15..30: the ramp under the notch
    // runs x 10..15 and its end (15, 6) is set in the source; it must stay 255.
    TiledMask src, dst;
    src.SetSize(64, 64);
    dst.SetSize(64, 64);
    src.FillChannelRect(0, 5, 31, 1, 255);
    src.FillChannelRect(0, 6, 10, 1, 255);
    src.FillChannelRect(15, 6, 16, 1, 255);
    src.SmoothEdgesTo(dst);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (src.GetChannelValue(x, y) == 255) {
                ASSERT_EQ(dst.GetChannelValue(x, y), 255) << x << "," << y;
            }
    for (int32_t x = 10; x <= 14; ++x) {  // the ramps themselves are there
        EXPECT_GT(dst.GetChannelValue(x, 6), 0) << x;
        EXPECT_LT(dst.GetChannelValue(x, 6), 255) << x;
    }
}

}  // namespace
}  // namespace brisolan
