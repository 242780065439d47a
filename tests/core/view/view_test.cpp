// The view transform: zoom steps, window <-> paper mapping with and without
// rotation, fitted window sizes, and the scroll-bar layout a drawing window gets from
// the screen metrics.
#include "view/view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "golden_pixels.h"
#include "view/view_layout.h"

namespace brisolan {
namespace {

constexpr float kHalfPi = 1.57079632679489661923f;

// The layout of a window whose bars stand at (posX, posY), with the screen's margin.
ViewLayout Layout(const ViewTransform& d, int32_t clientW, int32_t clientH, int32_t paperW,
                  int32_t paperH, int32_t posX, int32_t posY) {
    return LayoutView({clientW, clientH, paperW, paperH, d.GetScale(), ScrollMargin(), posX, posY});
}

// The view as a window sets it from a layout.
void Apply(ViewTransform& d, const ViewLayout& v) {
    d.SetOrigin(v.originX, v.originY);
    d.SetScroll(v.scrollX, v.scrollY);
}

TEST(ViewZoom, ScalesFittedSizesAndLimits) {
    const struct {
        int32_t index;
        float scale;
        int32_t fitW, fitH;  // fitted client size of a 641 x 480 paper
    } steps[] = {
        {-2, 0.25f, 160 + 80, 120 + 80}, {-1, 0.5f, 320 + 80, 240 + 80},
        {0, 1, 641 + 80, 480 + 80},      {1, 1.5f, 961 + 80, 720 + 80},
        {2, 2, 1282 + 80, 960 + 80},     {3, 3, 1923 + 80, 1440 + 80},
        {4, 4, 2564 + 80, 1920 + 80},    {5, 6, 3846 + 80, 2880 + 80},
        {6, 8, 5128 + 80, 3840 + 80},
    };
    ViewTransform d;
    d.zoomIndex = -2;
    for (const auto& st : steps) {
        SCOPED_TRACE(st.index);
        ASSERT_EQ(d.zoomIndex, st.index);
        EXPECT_EQ(d.GetScale(), st.scale);
        int32_t cw = 10, ch = 10;
        EXPECT_TRUE(d.FittedClientSize(641, 480, cw, ch));
        EXPECT_EQ(cw, st.fitW);
        EXPECT_EQ(ch, st.fitH);
        EXPECT_EQ(d.ZoomIn(), st.index < 6);
    }
    EXPECT_EQ(d.zoomIndex, 6);
    EXPECT_FALSE(d.CanZoomIn());
    d.zoomIndex = -2;
    EXPECT_FALSE(d.ZoomOut());
    EXPECT_EQ(d.zoomIndex, -2);

    // The examples a 640 x 480 canvas gives.
    int32_t cw = 1, ch = 1;
    d.ResetZoom();
    EXPECT_TRUE(d.FittedClientSize(640, 480, cw, ch));
    EXPECT_EQ(cw, 720);
    EXPECT_EQ(ch, 560);

    // Any other index scales as 100 % and fits nothing.
    d.zoomIndex = 9;
    EXPECT_EQ(d.GetScale(), 1.0f);
    EXPECT_FALSE(d.FittedClientSize(100, 100, cw, ch));
    EXPECT_EQ(cw, 720);
}

TEST(ViewMapping, UnrotatedExamples) {
    ViewTransform d;
    d.zoomIndex = 2;  // 200 %
    d.SetScroll(100, 0);
    IntPoint p{50, 7};
    d.ScreenToPaper(800, 600, p);
    EXPECT_EQ(p.x, 125);
    EXPECT_EQ(p.y, 3);
    d.PaperToScreen(800, 600, p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 6);
    EXPECT_EQ(d.GetOriginX(), -200);

    // One window pixel left of the paper: -1 at 100 %, but 0 at 200 % (-0.5 truncates to 0).
    d.SetScroll(0, 0);
    d.SetOrigin(10, 10);
    d.zoomIndex = 0;
    IntPoint left{9, 10};
    d.ScreenToPaper(800, 600, left);
    EXPECT_EQ(left.x, -1);
    d.zoomIndex = 2;
    left = {9, 10};
    d.ScreenToPaper(800, 600, left);
    EXPECT_EQ(left.x, 0);
}

// At every zoom step and for scrolled and margin views, a window point maps to the
// paper pixel whose zoomed block contains it.
TEST(ViewMapping, UnrotatedRoundTripsAtEveryZoom) {
    for (int32_t z = -2; z <= 6; ++z) {
        ViewTransform d;
        d.zoomIndex = z;
        const float s = d.GetScale();
        const struct {
            int32_t ox, oy, sx, sy;
        } views[] = {{0, 0, 0, 0}, {37, 12, 0, 0}, {0, 0, 124, 48}};
        for (const auto& v : views) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << " view " << v.ox << "," << v.sx);
            d.SetOrigin(v.ox, v.oy);
            d.SetScroll(v.sx, v.sy);
            for (int32_t x = v.ox; x < v.ox + 300; ++x) {
                IntPoint p{x, x / 2 + v.oy};
                d.ScreenToPaper(1000, 800, p);
                IntPoint back = p;
                d.PaperToScreen(1000, 800, back);
                if (s >= 1 && s == std::floor(s)) {
                    // Integral zoom: blocks of s pixels, and paper -> window -> paper is exact.
                    EXPECT_LE(back.x, x);
                    EXPECT_GT(back.x + static_cast<int32_t>(s), x);
                    IntPoint again = back;
                    d.ScreenToPaper(1000, 800, again);
                    EXPECT_EQ(again.x, p.x);
                    EXPECT_EQ(again.y, p.y);
                } else if (s < 1) {
                    // Reduced: window -> paper -> window is exact (scrolls are multiples of 4).
                    EXPECT_EQ(back.x, x);
                } else {
                    // 150 %: truncation on both ways; the pixel found is at most one off.
                    EXPECT_LE(back.x, x);
                    EXPECT_GE(back.x + 2, x);
                }
            }
        }
    }
}

TEST(ViewMapping, RotatedRoundTripsAtEveryZoomAndAngle) {
    const float angles[] = {0.3f, kHalfPi, -2.0f, 3.14159265f, 5.5f};
    for (int32_t z = -2; z <= 6; ++z) {
        for (float a : angles) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << " angle " << a);
            ViewTransform d;
            d.zoomIndex = z;
            d.SetAngle(a);
            d.SetCenter(320.5f, 240.25f);
            const float s = d.GetScale();
            // The window centre shows the centre.
            IntPoint c{400, 300};
            d.ScreenToPaper(800, 600, c);
            EXPECT_EQ(c.x, 320);
            EXPECT_EQ(c.y, 240);
            // Window -> paper -> window returns within the zoomed pixel's diagonal.
            const int32_t tolerance = static_cast<int32_t>(std::ceil(s * 1.5f)) + 1;
            for (int32_t y = 0; y < 600; y += 37) {
                for (int32_t x = 0; x < 800; x += 41) {
                    IntPoint p{x, y};
                    d.ScreenToPaper(800, 600, p);
                    d.PaperToScreen(800, 600, p);
                    EXPECT_LE(std::abs(p.x - x), tolerance) << x << "," << y;
                    EXPECT_LE(std::abs(p.y - y), tolerance) << x << "," << y;
                }
            }
        }
    }
}

// Both builds must map points identically (pens land on the same paper pixels on
// every member's copy): a digest of rotated mappings over all zooms, compared with
// the value both builds give.
TEST(ViewMapping, RotatedMappingDigestIsTheSameOnEveryBuild) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](int64_t v) {
        h ^= static_cast<uint64_t>(v);
        h *= 1099511628211ull;
    };
    const float angles[] = {0.1f, 0.7853982f, 1.0f, 2.5f, -1.3f, 4.0f, 6.2f};
    // One digest per zoom (row) and angle (column) as well, so that a failure names them.
    testing_golden::Plane parts{"view_mapping", {}, 7};
    for (int32_t z = -2; z <= 6; ++z) {
        for (float a : angles) {
            const uint64_t before = h;
            ViewTransform d;
            d.zoomIndex = z;
            d.SetAngle(a);
            d.SetCenter(1234.75f, 987.125f);
            for (int32_t y = -50; y < 1100; y += 23) {
                for (int32_t x = -50; x < 1400; x += 29) {
                    IntPoint p{x, y};
                    d.ScreenToPaper(1280, 1024, p);
                    mix(p.x);
                    mix(p.y);
                    d.PaperToScreen(1280, 1024, p);
                    mix(p.x);
                    mix(p.y);
                }
            }
            d.PanRotated(13.3f, -7.9f);
            mix(std::bit_cast<uint32_t>(d.centerX));
            mix(std::bit_cast<uint32_t>(d.centerY));
            parts.values.push_back(static_cast<uint32_t>((h ^ before) >> 32 ^ (h ^ before)));
        }
    }
    testing_golden::Record({parts});
    EXPECT_EQ(h, 8534507242102482559ull)
        << "(row: zoom index + 2, column: angle)" << testing_golden::FirstDifference({parts});
}

TEST(ViewMapping, QuarterTurn) {
    ViewTransform d;
    d.SetAngle(kHalfPi);
    d.SetCenter(100.5f, 50.5f);
    // Ten window pixels right of the centre lie ten paper pixels down from it.
    IntPoint p{410, 300};
    d.ScreenToPaper(800, 600, p);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 60);
    IntPoint q{100, 70};  // twenty paper pixels down: twenty window pixels right
    d.PaperToScreen(800, 600, q);
    EXPECT_EQ(q.x, 419);
    EXPECT_EQ(q.y, 300);

    // The centre moves against a drag: right in the window is down the paper.
    d.PanRotated(10, 0);
    EXPECT_NEAR(d.centerX, 100.5f, 1e-4f);
    EXPECT_NEAR(d.centerY, 40.5f, 1e-4f);
    d.Rotate(-kHalfPi);
    EXPECT_FALSE(d.Rotated());
}

TEST(ViewMapping, ViewCenter) {
    ViewTransform d;
    d.zoomIndex = 2;
    int32_t x = 0, y = 0;
    d.SetOrigin(100, 0);
    d.SetScroll(0, 30);
    d.GetViewCenter(801, 600, x, y);
    EXPECT_EQ(x, 150);  // 400 / 2 - 100 / 2
    EXPECT_EQ(y, 180);  // 300 / 2 + 30
    d.SetAngle(0.5f);
    d.SetCenter(-3.7f, 12.9f);
    d.GetViewCenter(801, 600, x, y);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 12);
}

// ---- Scroll bars ----

TEST(ViewScroll, RangesComeFromTheScreenWidth) {
    FakeSystemMetrics screen(1281, 3000);  // margins from the width alone, truncated
    ScopedSystemMetricsSource use(screen);
    EXPECT_EQ(ScrollMargin(), 640);

    ViewTransform d;
    d.zoomIndex = 2;
    const ViewLayout v = Layout(d, 800, 600, 1000, 700, 640, 640);
    Apply(d, v);
    const BarLayout& h = v.hBar;
    EXPECT_EQ(h.top, 584);
    EXPECT_EQ(h.width, 784);
    EXPECT_EQ(h.maximum, 2000 + 1280);
    EXPECT_EQ(h.pageSize, 800);
    EXPECT_EQ(h.largeChange, 392);  // paper pixels
    EXPECT_EQ(h.smallChange, 20);
    EXPECT_EQ(v.vBar.left, 784);
    EXPECT_EQ(v.vBar.height, 584);
    EXPECT_EQ(v.vBar.maximum, 1400 + 1280);
    EXPECT_EQ(v.vBar.pageSize, 600);
    EXPECT_EQ(v.vBar.largeChange, 292);
    EXPECT_EQ(v.vBar.smallChange, 20);

    // Position exactly M: the paper's corner at the window's corner.
    EXPECT_EQ(d.originX, 0);
    EXPECT_EQ(d.scrollX, 0);
    EXPECT_EQ(d.originY, 0);
    EXPECT_EQ(d.scrollY, 0);
    EXPECT_TRUE(v.margins.empty());
    int32_t cx = 0, cy = 0;
    d.GetViewCenter(800, 600, cx, cy);
    EXPECT_EQ(cx, 200);
    EXPECT_EQ(cy, 150);
}

TEST(ViewScroll, PositionsClampAndTheDeskFillsBesideThePaper) {
    FakeSystemMetrics screen(1280, 1024);
    ScopedSystemMetricsSource use(screen);
    ViewTransform d;
    d.zoomIndex = 2;
    // Beyond the end: clamped to maximum - client.
    const ViewLayout v = Layout(d, 800, 600, 1000, 700, 5000, 700);
    Apply(d, v);
    EXPECT_EQ(v.posX, 3280 - 800);
    EXPECT_EQ(d.scrollX, (2480 - 640) / 2);
    EXPECT_EQ(d.originX, 0);
    EXPECT_EQ(d.scrollY, 30);
    // The paper's right edge is at window x 160; the desk fills from there.
    EXPECT_EQ(v.margins, (std::vector<MarginRect>{{160, 0, 800, 600}}));
    IntPoint edge{1000, 0};
    d.PaperToScreen(800, 600, edge);
    EXPECT_EQ(edge.x, 160);

    // A paper narrower than the window at position 0: the margin shows left of it.
    d.zoomIndex = 0;
    const ViewLayout n = Layout(d, 800, 600, 100, 50, 0, 0);
    Apply(d, n);
    EXPECT_EQ(d.originX, 640);
    EXPECT_EQ(d.scrollX, 0);
    EXPECT_EQ(d.originY, 640);
    // Left of it and right of M + 100; above it. Its bottom edge (690) is below the window.
    const std::vector<MarginRect> expected = {
        {0, 0, 640, 600}, {740, 0, 800, 600}, {0, 0, 800, 640}};
    EXPECT_EQ(n.margins, expected);
    EXPECT_EQ(d.GetOriginX(), 640);
}

TEST(ViewScroll, WindowWiderThanTheWholeRangeKeepsPositionZero) {
    FakeSystemMetrics screen(1280, 1024);
    ScopedSystemMetricsSource use(screen);
    ViewTransform d;
    const ViewLayout v = Layout(d, 3000, 600, 100, 100, 0, 0);
    EXPECT_EQ(v.posX, 0);
    EXPECT_EQ(v.originX, 640);
}

}  // namespace
}  // namespace brisolan
