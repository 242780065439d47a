// The navigator picture: the fit of a paper's shape into the window, the view frame
// (plain, clamped, turned), the drag's pointer mapping, the rebuild from the composite,
// and the selection slot list with more slots than rows.
#include "panels/preview_frame.h"

#include <gtest/gtest.h>

#include "document/paper.h"
#include "layers/selection.h"
#include "panels/slot_list.h"
#include "pixels/surface.h"

namespace brisolan {
namespace {

constexpr float kHalfPi = 1.57079632679489661923f;

TEST(PreviewFit, LargestShapeThatFitsCenteredAndNeverEmpty) {
    const struct {
        int32_t W, H, cw, ch;
        PreviewFit fit;
    } cases[] = {
        {1000, 500, 113, 104, {113, 56, 0, 24}},
        {500, 1000, 113, 104, {52, 104, 30, 0}},
        {5000, 1, 113, 104, {113, 1, 0, 52}},  // Trunc(113 / 5000) would be 0
        {1, 5000, 113, 104, {1, 104, 56, 0}},
        {113, 104, 113, 104, {113, 104, 0, 0}},
        // No client area (minimised): the paper's shape in the fallback box.
        {640, 480, 0, 0, {128, 96, 0, 0}},
        {480, 640, 200, 0, {96, 128, 0, 0}},
        {5000, 1, -5, 10, {128, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " in " << c.cw << "x" << c.ch);
        const PreviewFit f = FitPreview(c.W, c.H, c.cw, c.ch);
        EXPECT_EQ(f.width, c.fit.width);
        EXPECT_EQ(f.height, c.fit.height);
        EXPECT_EQ(f.left, c.fit.left);
        EXPECT_EQ(f.top, c.fit.top);
    }
}

FrameView Unrotated(int32_t paperW, float scale, int32_t ox, int32_t oy, int32_t sx, int32_t sy,
                    int32_t dw, int32_t dh) {
    FrameView v;
    v.paperW = paperW;
    v.scale = scale;
    v.originX = ox;
    v.originY = oy;
    v.scrollX = sx;
    v.scrollY = sy;
    v.clientW = dw;
    v.clientH = dh;
    return v;
}

TEST(PreviewFrame, RectangleFollowsScrollAndZoomAndIsClampedToTheBuffer) {
    const struct {
        const char* what;
        FrameView view;
        float left, top, right, bottom;
    } cases[] = {
        // 1000-pixel paper shown 113 wide: scroll x 200, a 400 x 300 window at 100 %.
        {"100%", Unrotated(1000, 1, 0, 0, 200, 0, 400, 300), 22.6f, 0, 67.8f, 33.9f},
        // At 200 % the scroll is a paper point, the window covers half as much.
        {"200%", Unrotated(1000, 2, 0, 0, 400, 100, 400, 300), 45.2f, 11.3f, 67.8f, 28.25f},
        // The paper begins inside the window: the origin counts at the scale.
        {"origin", Unrotated(1000, 0.5f, 40, 0, 0, 0, 200, 100), 0, 0, 36.16f, 22.6f},
        // A view larger than the paper: 0 and size - 1.
        {"larger", Unrotated(1000, 1, 80, 40, 0, 0, 2000, 1500), 0, 0, 112, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PreviewFrame f = ComputePreviewFrame(c.view, 113, 56);
        EXPECT_FALSE(f.rotated);
        EXPECT_NEAR(f.left, c.left, 1e-3);
        EXPECT_NEAR(f.top, c.top, 1e-3);
        EXPECT_NEAR(f.right, c.right, 1e-3);
        EXPECT_NEAR(f.bottom, c.bottom, 1e-3);
    }
}

TEST(PreviewFrame, APapersScrolledOrOffsetViewFramesWhatTheWindowShows) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("NONAME", 1200, 800));
    ViewTransform& v = paper.View();
    v.zoomIndex = 0;
    // Scrolled: paper (245, 150) at the window's corner; 500 x 400 window.
    v.SetOrigin(0, 0);
    v.SetScroll(245, 150);
    PreviewFrame f = ComputePreviewFrame(FrameViewOf(paper, 500, 400), 200, 133);
    const float r = 200.0f / 1200.0f;
    EXPECT_NEAR(f.left, r * 245, 1e-3);
    EXPECT_NEAR(f.top, r * 150, 1e-3);
    EXPECT_NEAR(f.right, r * 745, 1e-3);
    // The paper begins 60 window pixels inside at 200 %: the frame starts at its edge.
    v.zoomIndex = 2;
    v.SetOrigin(60, 0);
    v.SetScroll(0, 100);
    f = ComputePreviewFrame(FrameViewOf(paper, 500, 400), 200, 133);
    EXPECT_EQ(f.left, 0);
    EXPECT_NEAR(f.right, r * (500 - 60) / 2, 1e-3);
    EXPECT_NEAR(f.top, r * 100, 1e-3);
}

TEST(PreviewFrame, TurnedViewGivesTheTurnedWindowCornersAndTheTopEdgeDot) {
    FrameView v = Unrotated(1000, 1, 0, 0, 0, 0, 400, 300);
    v.angle = kHalfPi;
    v.centerX = 500;
    v.centerY = 250;
    const PreviewFrame f = ComputePreviewFrame(v, 113, 56);
    ASSERT_TRUE(f.rotated);
    // r = 0.113; the window's top-left corner (-200, -150) turns to (150, -200).
    const PreviewFramePoint expected[4] = {
        {73.45f, 5.65f}, {73.45f, 50.85f}, {39.55f, 50.85f}, {39.55f, 5.65f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.corners[i].x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(f.corners[i].y, expected[i].y, 1e-3) << i;
    }
    EXPECT_NEAR(f.dot.x, 73.45f, 1e-3);
    EXPECT_NEAR(f.dot.y, 28.25f, 1e-3);

    // Drawn: the dot and the sides are red, the middle keeps the picture.
    Surface image, buffer;
    image.SetSize(113, 56);
    image.Fill(0xFFFFFFFFu);
    buffer.SetSize(113, 56);
    DrawPreviewFrame(image, buffer, f);
    EXPECT_EQ(buffer.GetPixel(73, 28) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(buffer.GetPixel(56, 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(buffer.GetPixel(56, 5) & 0xFFFFFF, 0xFFFFFFu);  // the top side
}

TEST(PreviewFrame, ClampedRectangleIsDrawnOnTheBufferEdges) {
    Surface image, buffer;
    image.SetSize(113, 56);
    image.Fill(0xFFFFFFFFu);
    buffer.SetSize(113, 56);
    DrawPreviewFrame(image, buffer,
                     ComputePreviewFrame(Unrotated(1000, 1, 80, 40, 0, 0, 2000, 1500), 113, 56));
    for (auto [x, y] : {std::pair{0, 0}, {112, 0}, {0, 55}, {112, 55}, {56, 0}, {0, 30}})
        EXPECT_EQ(buffer.GetPixel(x, y) & 0xFFFFFF, 0xFF0000u) << x << "," << y;
    EXPECT_EQ(buffer.GetPixel(56, 28), 0xFFFFFFFFu);
    // The next redraw starts again from the picture: no old frame stays.
    DrawPreviewFrame(image, buffer,
                     ComputePreviewFrame(Unrotated(1000, 1, 0, 0, 200, 0, 400, 300), 113, 56));
    EXPECT_EQ(buffer.GetPixel(112, 55), 0xFFFFFFFFu);
}

TEST(PreviewDrag, PointerMapsToTheWindowCenterOrTheRotationCenter) {
    // 1000-pixel paper in a 113-pixel buffer: k = 8.8496; margin 512; 400 x 300 window.
    const DragTarget a = PreviewDragTarget(50, 20, 1000, 113, 1, 512, 400, 300);
    EXPECT_EQ(a.posX, 512 + 442 - 200);
    EXPECT_EQ(a.posY, 512 + 176 - 150);
    EXPECT_EQ(a.centerX, 442);
    EXPECT_EQ(a.centerY, 176);
    // Ten buffer pixels further move the position by Trunc(10 k z).
    const DragTarget b = PreviewDragTarget(60, 20, 1000, 113, 1, 512, 400, 300);
    EXPECT_EQ(b.posX - a.posX, 88);
    const DragTarget z2 = PreviewDragTarget(50, 20, 1000, 113, 2, 512, 400, 300);
    EXPECT_EQ(z2.posX, 512 + 884 - 200);
    // A buffer of no width divides by nothing.
    const DragTarget none = PreviewDragTarget(5, 5, 1000, 0, 1, 512, 400, 300);
    EXPECT_EQ(none.centerX, 5000);
}

TEST(PreviewImage, RebuildShrinksTheWholeCompositeIntoBothSurfaces) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("NONAME", 300, 200));
    paper.ComposeAll();
    paper.Composite().FillRect(0, 0, 150, 200, 0xFF000000u);  // left half black
    const PreviewFit fit = FitPreview(300, 200, 113, 104);
    ASSERT_TRUE(SizePreviewSurfaces(paper, fit));
    ASSERT_EQ(paper.PreviewImage().Width(), 113);
    ASSERT_EQ(paper.PreviewImage().Height(), 75);
    ASSERT_EQ(paper.PreviewWindowBuffer().Width(), 113);
    RebuildPreviewImage(paper);
    EXPECT_EQ(paper.PreviewImage().GetPixel(10, 30), 0xFF000000u);
    EXPECT_EQ(paper.PreviewImage().GetPixel(100, 30), 0xFFFFFFFFu);
    EXPECT_EQ(paper.PreviewWindowBuffer().GetPixel(100, 30), 0xFFFFFFFFu);
}

TEST(SlotList, SixRowsShownTheCurrentFramedAndSlotsBeyondLeftOut) {
    SelectionSlots slots(100, 80);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(slots.StoreSlot(0));
    ASSERT_EQ(slots.HighestSlot(), 7);
    Surface list;
    list.SetSize(kSlotListWidth, kSlotListHeight);

    slots.SetCurrent(2);
    DrawSlotList(slots, list);
    EXPECT_EQ(list.GetPixel(0, 100) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(list.GetPixel(49, 149) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(list.GetPixel(0, 50) & 0xFFFFFF, 0xFF0000u);
    // Empty slots are darkened: the ground shows darker than the plain ground colour.
    const uint32_t ground = list.GetPixel(0, 25) & 0xFFFFFF;
    EXPECT_NE(ground, kSlotListGround);
    EXPECT_LT(ground & 0xFF, kSlotListGround & 0xFF);

    // The current slot below the sixth row has no row: nothing is framed.
    slots.SetCurrent(7);
    DrawSlotList(slots, list);
    for (int32_t y = 0; y < kSlotListHeight; ++y)
        ASSERT_NE(list.GetPixel(0, y) & 0xFFFFFF, 0xFF0000u) << y;

    EXPECT_EQ(SlotAtRow(-1), -1);
    EXPECT_EQ(SlotAtRow(0), 0);
    EXPECT_EQ(SlotAtRow(49), 0);
    EXPECT_EQ(SlotAtRow(50), 1);
}

}  // namespace
}  // namespace brisolan
