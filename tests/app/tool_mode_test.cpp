// The shared tool state on its own: palette hits on the buttons' edge pixels, the key
// modes and cursors, the drags' arithmetic, the vertex list and the palette picture.
#include "drawing/tool_mode.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "document/paper.h"
#include "pixels/surface.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "view/view.h"

namespace brisolan::test {
namespace {

class ToolModeTest : public testing::Test {
protected:
    void SetUp() override {
        ui::SetCursorPosSource([this] { return cursor; });
    }
    void TearDown() override { ui::SetCursorPosSource(nullptr); }
    void Hold(std::initializer_list<int32_t> keys) {
        state.ReleaseAll();
        for (int32_t k : keys) state.SetDown(k, true);
    }

    FakeKeyState state;
    ScopedKeyStateSource keys{state};
    POINT cursor{0, 0};
    ToolMode tools;
};

TEST_F(ToolModeTest, PalettePressesOnTheButtonsEdgePixels) {
    // Before each press the tool is the pen with fill mode off.
    struct Hit {
        int32_t x, y;
        ToolKind tool;
        bool fill;
    };
    const Hit hits[] = {
        {0, 10, tkPen, false},                                 // left of every button
        {1, 0, tkPen, false},         {31, 25, tkPen, false},  // the pen's corners
        {32, 0, tkPen, false},                                 // above the move button
        {32, 1, tkMove, false},       {62, 24, tkMove, false},
        {32, 25, tkPen, false},  // below the move button
        {63, 10, tkPen, false},  // right of every button
        {1, 26, tkEyedropper, false}, {62, 49, tkLine, false},
        {10, 50, tkPen, false},  // the gap between rows 2 and 3
        {1, 51, tkRectangle, true},   {32, 74, tkRectangle, false},
        {31, 76, tkPolygon, true},    {62, 99, tkPolygon, false},
        {1, 101, tkHand, false},      {62, 124, tkRotate, false},
        {1, 126, tkPen, false},       {62, 149, tkPen, false},  // zoom buttons: no tool
        {10, 150, tkPen, false},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(testing::Message() << h.x << "," << h.y);
        tools.SetTool(tkPen);
        tools.SetFillMode(false);
        tools.scrollState = dsArmed;  // every press clears the armed modes first
        tools.zoomInHeld = true;
        tools.SelectToolAt(h.x, h.y);
        EXPECT_EQ(tools.Tool(), h.tool);
        EXPECT_EQ(tools.FillMode(), h.fill);
        EXPECT_EQ(tools.scrollState, h.tool == tkHand ? dsArmed : dsOff);
        EXPECT_EQ(tools.moveState, h.tool == tkMove ? dsArmed : dsOff);
        EXPECT_EQ(tools.eyedropperState, h.tool == tkEyedropper ? dsArmed : dsOff);
        EXPECT_EQ(tools.rotateState, h.tool == tkRotate ? dsArmed : dsOff);
        EXPECT_FALSE(tools.zoomInHeld);
    }
    EXPECT_TRUE(ToolMode::IsOnLineButton(32, 26));
    EXPECT_FALSE(ToolMode::IsOnLineButton(31, 26));
    EXPECT_TRUE(ToolMode::IsOnZoomInButton(31, 149));
    EXPECT_TRUE(ToolMode::IsOnZoomOutButton(32, 126));
    EXPECT_FALSE(ToolMode::IsOnZoomOutButton(32, 125));
}

TEST_F(ToolModeTest, HeldKeysArmModesAndChooseTheCursor) {
    struct Case {
        std::initializer_list<int32_t> keys;
        ToolKind tool;
        DragState scroll, rotate, width;
        bool zoomIn, zoomOut;
        int cursor;
    };
    const Case cases[] = {
        {{}, tkPen, dsOff, dsOff, dsOff, false, false, tcPen},
        {{}, tkHand, dsOff, dsOff, dsOff, false, false, tcHand},
        {{}, tkRectangle, dsOff, dsOff, dsOff, false, false, tcCross},
        {{}, tkMove, dsOff, dsOff, dsOff, false, false, tcSizeAll},
        {{}, tkEyedropper, dsOff, dsOff, dsOff, false, false, tcEyedropper},
        {{VK_SPACE}, tkRectangle, dsArmed, dsOff, dsOff, false, false, tcHand},
        {{VK_MENU}, tkPen, dsOff, dsArmed, dsOff, false, false, tcHand},
        {{VK_CONTROL}, tkPen, dsOff, dsOff, dsOff, false, false, tcPen},  // Ctrl alone arms nothing
        {{VK_CONTROL, VK_MENU}, tkPen, dsOff, dsOff, dsArmed, false, false, tcCross},
        {{VK_CONTROL, VK_SPACE}, tkPen, dsOff, dsOff, dsOff, true, false, tcZoomIn},
        {{VK_CONTROL, VK_MENU, VK_SPACE}, tkLine, dsOff, dsOff, dsOff, true, true, tcZoomOut},
        {{VK_SHIFT}, tkPolygon, dsOff, dsOff, dsOff, false, false, tcCross},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tool " << int(c.tool) << ", " << c.keys.size() << " keys");
        tools.SetTool(c.tool);
        Hold(c.keys);
        tools.UpdateKeyModes();
        EXPECT_EQ(tools.scrollState, c.scroll);
        EXPECT_EQ(tools.rotateState, c.rotate);
        EXPECT_EQ(tools.widthState, c.width);
        EXPECT_EQ(tools.zoomInHeld, c.zoomIn);
        EXPECT_EQ(tools.zoomOutHeld, c.zoomOut);
        EXPECT_EQ(tools.CursorNumber(), c.cursor);
    }
    // Space held over the rectangle tool arms the hand; letting go returns to the
    // rectangle with nothing armed.
    tools.SetTool(tkRectangle);
    Hold({VK_SPACE});
    tools.UpdateKeyModes();
    Hold({});
    tools.UpdateKeyModes();
    EXPECT_EQ(tools.scrollState, dsOff);
    EXPECT_EQ(tools.CursorNumber(), tcCross);
    // A palette-armed mode outlives the keys while its tool is current.
    tools.SelectToolAt(5, 110);  // hand
    tools.UpdateKeyModes();
    EXPECT_EQ(tools.scrollState, dsArmed);
}

TEST_F(ToolModeTest, DragsFollowTheCursor) {
    Paper paper;
    paper.NewPaper("t", 200, 100);
    ViewTransform& view = paper.View();

    // Rotation: 150 pixels to the left turn by +1 radian, to the right by -1.
    tools.SetTool(tkRotate);
    tools.BeginRotate(500, 500);
    cursor = {350, 500};
    EXPECT_TRUE(tools.TrackRotate(paper, 400, 300));
    EXPECT_NEAR(view.angle, 1.0f, 1e-6);
    cursor = {500, 500};
    EXPECT_TRUE(tools.TrackRotate(paper, 400, 300));
    EXPECT_NEAR(view.angle, 0.0f, 1e-6);
    EXPECT_FALSE(tools.TrackRotate(paper, 400, 300));  // no movement
    EXPECT_TRUE(tools.EndRotate());
    EXPECT_EQ(tools.rotateState, dsArmed);
    view.SetAngle(0);

    // Width: 2·s pixels to the right add 1; results outside 0..200 are refused.
    struct WidthCase {
        int32_t zoom, dx;
        float start;
        bool taken;
        float width;
    };
    const WidthCase widths[] = {
        {0, 2, 10, true, 11},      {2, 2, 10, true, 10.5f},     {-2, 1, 10, true, 12},
        {0, -22, 10, false, 0.1f}, {0, 2, 199.5f, false, 0.1f}, {0, -20, 10, true, 0},
    };
    for (const WidthCase& w : widths) {
        SCOPED_TRACE(testing::Message() << "zoom " << w.zoom << " dx " << w.dx);
        view.zoomIndex = w.zoom;
        tools.SetTool(tkPen);
        Hold({VK_CONTROL, VK_MENU});
        tools.UpdateKeyModes();
        tools.BeginWidthDrag(100, 100, w.start);
        cursor = {100 + w.dx, 130};
        float got = -1;
        EXPECT_EQ(tools.TrackWidthDrag(paper, got), w.taken);
        EXPECT_FLOAT_EQ(got, w.width);
        EXPECT_TRUE(tools.EndWidthDrag());
    }
    Hold({});
    view.zoomIndex = 0;

    // The layer offset through the view's angle and scale.
    struct MoveCase {
        float angle, scale;
        int32_t dx, dy, ox, oy;
    };
    const MoveCase moves[] = {
        {0, 1, 7, -3, 7, -3},   {0, 0.25f, 7, -3, 28, -12},     {0, 8, 17, -9, 2, -1},
        {0.5f, 1, 10, 0, 8, 4}, {0.5f, 0.25f, 0, -20, 38, -70},
    };
    for (const MoveCase& m : moves) {
        int32_t ox = 99, oy = 99;
        MoveOffset(m.dx, m.dy, m.angle, m.scale, ox, oy);
        EXPECT_EQ(ox, m.ox) << m.angle << " " << m.scale;
        EXPECT_EQ(oy, m.oy) << m.angle << " " << m.scale;
    }
    // A move that ends where it began ends the drag and moves nothing.
    tools.SetTool(tkMove);
    cursor = {40, 40};
    ASSERT_TRUE(tools.BeginMove(40, 40));
    int32_t dx = 5, dy = 5;
    EXPECT_FALSE(tools.EndMove(0, 1, dx, dy));
    EXPECT_EQ(tools.moveState, dsArmed);
    ASSERT_TRUE(tools.BeginMove(40, 40));
    cursor = {52, 31};
    EXPECT_TRUE(tools.TrackMove(paper));
    EXPECT_EQ(tools.MoveOffsetX(), 12);
    EXPECT_TRUE(tools.EndMove(0, 1, dx, dy));
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, -9);
    // Held keys other than Shift keep the move from starting.
    Hold({'M'});
    EXPECT_FALSE(tools.BeginMove(40, 40));
}

TEST_F(ToolModeTest, VertexList) {
    tools.SetTool(tkPolygon);
    for (int32_t i = 0; i < kMaxPolygonVertices; ++i)
        ASSERT_TRUE(tools.AddPolygonVertex(IntPoint{i, i})) << i;
    EXPECT_FALSE(tools.AddPolygonVertex(IntPoint{0, 0}));
    EXPECT_EQ(tools.PointCount(), kMaxPolygonVertices);
    EXPECT_TRUE(tools.ClosePolygon());
    EXPECT_TRUE(tools.ShapeReady());

    tools.ClearPoints();
    tools.AddPolygonVertex(IntPoint{1, 1});
    tools.AddPolygonVertex(IntPoint{5, 1});
    EXPECT_TRUE(tools.ClosePolygon());
    EXPECT_FALSE(tools.ShapeReady());
    EXPECT_EQ(tools.PointCount(), 0);

    // Line and rectangle restart at every press; the other tools take no vertex.
    tools.SetTool(tkLine);
    EXPECT_FALSE(tools.BeginRectangle(IntPoint{1, 1}));
    EXPECT_TRUE(tools.BeginLine(IntPoint{3, 4}));
    EXPECT_TRUE(tools.BeginLine(IntPoint{7, 8}));
    EXPECT_EQ(tools.PointCount(), 1);
    EXPECT_EQ(tools.Points()[0].x, 7);
    EXPECT_TRUE(tools.ShapeReady());
    tools.RemoveLastVertex();
    tools.RemoveLastVertex();
    EXPECT_EQ(tools.PointCount(), 0);
    EXPECT_FALSE(tools.ShapeReady());
    // Keys other than Shift keep vertices out.
    tools.SetTool(tkPolygon);
    Hold({VK_SPACE});
    EXPECT_FALSE(tools.AddPolygonVertex(IntPoint{1, 1}));
    EXPECT_FALSE(tools.ClosePolygon());
    Hold({VK_SHIFT});
    EXPECT_TRUE(tools.AddPolygonVertex(IntPoint{1, 1}));
}

TEST_F(ToolModeTest, BandEraseBoxCoversTheWhiteLineAtEveryZoom) {
    const PixelRect at100 = BandEraseBox({10, 20}, {30, 5}, {15, 15}, 1.0f);
    EXPECT_EQ(at100.X, 6);
    EXPECT_EQ(at100.Y, 1);
    EXPECT_EQ(at100.W, 28);
    EXPECT_EQ(at100.H, 23);
    // At 25 % four paper pixels are one screen pixel: the box grows by 9.
    const PixelRect at25 = BandEraseBox({10, 20}, {10, 20}, {10, 20}, 0.25f);
    EXPECT_EQ(at25.X, 1);
    EXPECT_EQ(at25.W, 18);
}

// The picture's pixel at (x, y) as 0x00RRGGBB.
uint32_t Rgb(const Surface& s, int32_t x, int32_t y) {
    return s.GetPixel(x, y) & 0xFFFFFF;
}

TEST_F(ToolModeTest, PaletteDimsEveryButtonButTheCurrentOneAndFramesIt) {
    // A picture of the palette with the pen current, and with the erasing rectangle.
    tools.PaintPalette(nullptr);
    const Surface& p = tools.PaletteSurface();
    Surface art;
    art.SetSize(kPaletteWidth, kPaletteHeight);
    DrawPaletteArt(art);
    auto dimmed = [](uint32_t c) {
        // Black at 96/255 over each channel, as the lerp step gives it (within one).
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int v = (c >> shift) & 0xFF;
            out |= uint32_t(v - (v * 96 + 127) / 255) << shift;
        }
        return out;
    };
    auto close = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
        return true;
    };
    // Inside the pen button: the art unchanged; inside the move button: dimmed.
    EXPECT_EQ(Rgb(p, 10, 10), Rgb(art, 10, 10));
    EXPECT_TRUE(close(Rgb(p, 40, 10), dimmed(Rgb(art, 40, 10))));
    EXPECT_TRUE(close(Rgb(p, 10, 130), dimmed(Rgb(art, 10, 130))));  // zoom: always dimmed
    // The frame: red at half opacity over the pen button's top row.
    const uint32_t top = Rgb(p, 15, 1), under = Rgb(art, 15, 1);
    EXPECT_GE(int(top >> 16), 127);
    EXPECT_LT(int(top & 0xFF), int(under & 0xFF));
    EXPECT_EQ(Rgb(p, 1, 10) >> 16 > (Rgb(art, 1, 10) >> 16), true);

    tools.SelectToolAt(40, 60);  // the erasing rectangle
    tools.PaintPalette(nullptr);
    EXPECT_EQ(Rgb(p, 45, 60), Rgb(art, 45, 60));
    EXPECT_TRUE(close(Rgb(p, 10, 60), dimmed(Rgb(art, 10, 60))));
    EXPECT_TRUE(close(Rgb(p, 10, 10), dimmed(Rgb(art, 10, 10))));
    EXPECT_GT(Rgb(p, 45, 51) >> 16, Rgb(p, 45, 51) & 0xFF);  // framed in red
}

}  // namespace
}  // namespace brisolan::test
