// The geometry of a window that shows a paper: scroll bars, the paper's place and the
// desk beside it.
#include "view/view_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brisolan {
namespace {

// Checks LayoutView, which maps a window's client size, the paper size, the scale, the margin M
// and the two bar positions to bar settings, the paper origin, the scroll offsets and the desk
// rectangles. It also checks the helpers that centre a view and find or restore the zoom centre. A
// table gives inputs and expected outputs that are compared field by field. A sweep then feeds
// PositionForCenter's positions through LayoutView and ZoomCenter to check that a zoom returns to
// its point.
struct LayoutCase {
    const char* what;
    ViewInput in;
    int32_t hMax, vMax, hLarge, vLarge;
    int32_t posX, posY, originX, originY, scrollX, scrollY;
    std::vector<MarginRect> margins;
};

// Ranges are the scaled paper plus 2M, e.g. 1000 at 200 % gives 2000 + 1280 = 3280. largeChange is
// (client - 16) / scale in paper pixels, e.g. (500 - 16) / 2 = 242. Scroll is (pos - M) / scale
// truncated, e.g. (741 - 640) / 2 = 50 and (642 - 640) / 1.5 = 1. A position past maximum - client
// is cut to it, e.g. 1536 - 400 = 1136, and one below 0 is held at 0, leaving origin M - 0 = 640.
TEST(ViewLayoutTest, Table) {
    const LayoutCase cases[] = {
        {"a small paper, centred: grey on every side",
         {144, 128, 64, 48, 1.0f, 640, 608, 608},
         1344,
         1328,
         128,
         112,
         608,
         608,
         32,
         32,
         0,
         0,
         {{0, 0, 32, 128}, {96, 0, 144, 128}, {0, 0, 144, 32}, {0, 80, 144, 128}}},
        {"position exactly M: the paper's corner at the window's corner, no margin",
         {400, 300, 1000, 1000, 1.0f, 640, 640, 640},
         2280,
         2280,
         384,
         284,
         640,
         640,
         0,
         0,
         0,
         0,
         {}},
        {"inside the paper at 200 %: scroll in paper pixels",
         {500, 400, 1000, 800, 2.0f, 640, 741, 900},
         3280,
         2880,
         242,
         192,
         741,
         900,
         0,
         0,
         50,
         130,
         {}},
        {"beyond the range: cut so no more than M shows past the far edges",
         {400, 300, 256, 256, 1.0f, 640, 5000, 5000},
         1536,
         1536,
         384,
         284,
         1136,
         1236,
         0,
         0,
         496,
         596,
         {{-240, 0, 400, 300}, {0, -340, 400, 300}}},
        {"below 0: held at 0",
         {400, 300, 256, 256, 1.0f, 640, -50, -7},
         1536,
         1536,
         384,
         284,
         0,
         0,
         640,
         640,
         0,
         0,
         {{0, 0, 640, 300}, {0, 0, 400, 640}}},
        {"a window wider than the whole range",
         {2000, 300, 100, 100, 1.0f, 640, 300, 0},
         1380,
         1380,
         1984,
         284,
         0,
         0,
         640,
         640,
         0,
         0,
         {{0, 0, 640, 300}, {740, 0, 2000, 300}, {0, 0, 2000, 640}}},
        {"150 %: the scaled side and the offsets truncated",
         {301, 301, 333, 333, 1.5f, 640, 642, 641},
         1779,
         1779,
         190,
         190,
         642,
         641,
         0,
         0,
         1,
         0,
         {}},
        {"25 %",
         {300, 300, 1000, 1000, 0.25f, 640, 700, 640},
         1530,
         1530,
         1136,
         1136,
         700,
         640,
         0,
         0,
         240,
         0,
         {{190, 0, 300, 300}, {0, 250, 300, 300}}},
    };
    // SCOPED_TRACE names the failing case by its text, because every case shares these checks.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewLayout v = LayoutView(c.in);
        EXPECT_EQ(v.hBar.maximum, c.hMax);
        EXPECT_EQ(v.vBar.maximum, c.vMax);
        EXPECT_EQ(v.hBar.largeChange, c.hLarge);
        EXPECT_EQ(v.vBar.largeChange, c.vLarge);
        EXPECT_EQ(v.posX, c.posX);
        EXPECT_EQ(v.posY, c.posY);
        EXPECT_EQ(v.originX, c.originX);
        EXPECT_EQ(v.originY, c.originY);
        EXPECT_EQ(v.scrollX, c.scrollX);
        EXPECT_EQ(v.scrollY, c.scrollY);
        EXPECT_EQ(v.margins, c.margins);
        // The bars: 16 pixels at the bottom and the right, paged by the client size.
        EXPECT_EQ(v.hBar.top, c.in.clientH - 16);
        EXPECT_EQ(v.hBar.width, c.in.clientW - 16);
        EXPECT_EQ(v.hBar.pageSize, c.in.clientW);
        EXPECT_EQ(v.vBar.left, c.in.clientW - 16);
        EXPECT_EQ(v.vBar.height, c.in.clientH - 16);
        EXPECT_EQ(v.vBar.pageSize, c.in.clientH);
        // The arrows: ten paper pixels at the scale.
        EXPECT_EQ(v.hBar.smallChange, static_cast<int32_t>(10.0f * c.in.scale));
        EXPECT_EQ(v.vBar.smallChange, v.hBar.smallChange);
    }
}

TEST(ViewLayoutTest, CenteringAndTheZoomCenter) {
    EXPECT_EQ(CenteredPosition(1344, 64), 608);
    EXPECT_EQ(CenteredPosition(1328, 48), 608);
    // The paper point at the window centre, from the scroll offset or the origin.
    EXPECT_EQ(ZoomCenter(400, 1.0f, 0, 100), 300);
    EXPECT_EQ(ZoomCenter(400, 1.0f, 40, 0), 160);
    EXPECT_EQ(ZoomCenter(301, 1.5f, 0, 10), 110);
    // Origin and scroll both 0 (the paper's edge at the window's edge): the centre is
    // half the window, not the paper's corner.
    EXPECT_EQ(ZoomCenter(400, 2.0f, 0, 0), 100);
    // 300 paper pixels at 1.5 are 450 window pixels. Less half of 400 that leaves 250, and M adds
    // 640, giving 890.
    EXPECT_EQ(PositionForCenter(640, 300, 1.5f, 400), 890);
}

// Nine zoom steps and five paper points, including 0 and 999 near the edges of a 1000-pixel paper,
// are each centred and then read back.
TEST(ViewLayoutTest, AZoomKeepsThePointAtTheCenter) {
    const float scales[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f};
    for (float s : scales) {
        for (int32_t p : {0, 1, 77, 500, 999}) {
            // posX and posY start at 0 only as placeholders, because the next two lines replace
            // them.
            ViewInput in{401, 300, 1000, 1000, s, 640, 0, 0};
            in.posX = PositionForCenter(640, p, s, in.clientW);
            in.posY = PositionForCenter(640, p, s, in.clientH);
            const ViewLayout v = LayoutView(in);
            // ZoomCenter reads the layout's own origin and scroll, so any truncation in LayoutView
            // shows up in the tolerance check.
            const int32_t x = ZoomCenter(in.clientW, s, v.originX, v.scrollX);
            const int32_t y = ZoomCenter(in.clientH, s, v.originY, v.scrollY);
            // One window pixel is 1 / s paper pixels: the truncation loses up to that.
            const double tolerance = std::max(1.0, 1.0 / s);
            EXPECT_NEAR(x, p, tolerance) << "scale " << s;
            EXPECT_NEAR(y, p, tolerance) << "scale " << s;
        }
    }
}

}  // namespace
}  // namespace brisolan
