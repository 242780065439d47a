// The pen path and the mouse tools on the real frame and drawing window, driven by
// real mouse messages with the keys set through SetKeyboardState: point spacing, the
// long-stroke split, what keeps the pen from drawing, strokes closed when the input
// goes elsewhere, shapes, the layer move, the eyedropper, zoom clicks and the wheel,
// and every recorded change replayed on a fresh paper.
#include <windows.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "canvas_access.h"
#include "document/canvas.h"
#include "document/paper.h"
#include "drawing/drawing_window.h"
#include "drawing/pen_router.h"
#include "drawing/wintab.h"
#include "layers/layer_stack.h"
#include "layers/selection.h"
#include "paper_compare.h"
#include "program/main_window.h"
#include "records/event_codes.h"
#include "records/event_stream.h"
#include "tiles/tiled_image.h"
#include "ui/app.h"
#include "view/view.h"
#include "windows/tools_window.h"

namespace brisolan::test {
namespace {

void HoldKeys(std::initializer_list<int> keys) {
    BYTE state[256] = {};
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
}

class PenToolsTest : public RunningProgramTest {
protected:
    void SetUp() override {
        HoldKeys({});
        RunningProgramTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(TheToolsWindow(), nullptr);
        ui::SetCursorPosSource([this] { return cursor_; });
    }
    void TearDown() override {
        HoldKeys({});
        ui::SetCursorPosSource(nullptr);
        RunningProgramTest::TearDown();
    }
    ToolMode& Tools() { return TheToolsWindow()->Tools(); }
    Brush& CurrentBrush() { return TheMainWindow()->Model().CurrentBrush(); }

    // A window with a sized w x h paper at the zoom, the paper point (cx, cy) at the
    // window centre, the frame active.
    DrawingWindow* NewWindow(int32_t w, int32_t h, int32_t zoom = 0, int cw = 400, int ch = 300) {
        DrawingWindow* window = TheMainWindow()->documents.Open();
        if (!window) return nullptr;
        window->GetCanvas()->NewPaper(w, h);
        window->PaperSized();
        SetClientSize(window->Handle(), cw, ch);
        window->GetPaper()->View().zoomIndex = zoom;
        window->CenterOn(false, w / 2, h / 2);
        window->RecomposeAndRefresh();
        Activate();
        return window;
    }
    void Activate() {
        SetForegroundWindow(TheMainWindow()->Handle());
        SetActiveWindow(TheMainWindow()->Handle());
        Pump();
    }
    // The client point that shows paper point (x, y).
    static POINT ClientOf(DrawingWindow* w, int32_t x, int32_t y) {
        IntPoint p{x, y};
        w->GetPaper()->View().PaperToScreen(w->ClientWidth(), w->ClientHeight(), p);
        return POINT{p.x, p.y};
    }
    void Send(DrawingWindow* w, UINT msg, int x, int y, WPARAM flags) {
        POINT s{x, y};
        ClientToScreen(w->Handle(), &s);
        cursor_ = s;
        SendMessageW(w->Handle(), msg, flags,
                     MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    void Down(DrawingWindow* w, POINT p) { Send(w, WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON); }
    void Move(DrawingWindow* w, POINT p) {
        Send(w, WM_MOUSEMOVE, p.x, p.y, w->buttonDown ? MK_LBUTTON : 0);
    }
    void Up(DrawingWindow* w, POINT p) { Send(w, WM_LBUTTONUP, p.x, p.y, 0); }
    void RightClick(DrawingWindow* w, POINT p) {
        Send(w, WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
        Send(w, WM_RBUTTONUP, p.x, p.y, 0);
    }
    // A press, moves through the points and a release at the last one.
    void Drag(DrawingWindow* w, const std::vector<POINT>& points) {
        Down(w, points.front());
        for (const POINT& p : points) Move(w, p);
        Up(w, points.back());
    }
    // A click at each point, the last one doubled (the system's double-click order).
    void PolygonClicks(DrawingWindow* w, const std::vector<POINT>& points) {
        for (const POINT& p : points) {
            Down(w, p);
            Up(w, p);
        }
        const POINT& last = points.back();
        Send(w, WM_LBUTTONDBLCLK, last.x, last.y, MK_LBUTTON);
        Up(w, last);
    }
    // The records written after byte `from` of the window's recording, for reading.
    static void RecordsSince(DrawingWindow* w, int32_t from, EventStream& s) {
        const ByteBuffer& data = w->GetCanvas()->Recording().Buffer();
        s.Buffer().WriteBuffer(data.Memory() + from, data.WritePos() - from);
    }
    static int32_t RecordingSize(DrawingWindow* w) {
        return w->GetCanvas()->Recording().Buffer().WritePos();
    }
    static uint32_t CompositeAt(DrawingWindow* w, int32_t x, int32_t y) {
        w->GetPaper()->ComposeAll();
        return w->GetPaper()->Composite().GetPixel(x, y) & 0xFFFFFF;
    }

    POINT cursor_{0, 0};
};

// ---- The pen path ----

TEST_F(PenToolsTest, SpacingTakesOnlyPointsFartherThanTheStep) {
    struct Case {
        int32_t zoom;
        float width;
        int32_t paperStep;  // distance of the third point from the second, paper pixels
        bool taken;
    };
    const Case cases[] = {
        {0, 1, 2, false},
        {0, 1, 3, true},
        {2, 1, 2, false},
        {2, 1, 3, true},
        {4, 1, 2, false},
        {4, 1, 3, true},
        {-1, 1, 2, false},
        {-1, 1, 4, true},
        {-2, 1, 4, false},
        {-2, 1, 8, true},
        {0, 5, 2, false},
        {0, 5, 3, true},
        // Wider than 5: a quarter of the size plus 2, whatever the zoom.
        {0, 30, 9, false},
        {0, 30, 10, true},
        {-2, 30, 8, false},
        {-2, 30, 12, true},
    };
    DrawingWindow* w = NewWindow(2000, 600);
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "zoom " << c.zoom << " width " << c.width << " step " << c.paperStep);
        Brush& brush = CurrentBrush();
        brush.SetWidth(c.width);
        brush.SetPressureSize(false);
        w->GetPaper()->View().zoomIndex = c.zoom;
        w->CenterOn(false, 1000, 300);
        const float step = w->GetPaper()->View().GetScale();
        auto at = [&](int32_t x) {
            POINT p = ClientOf(w, 1000 + x, 300);
            return p;
        };
        // Client points that land exactly on the paper points.
        ASSERT_EQ(w->RecordPoint(at(40).x, at(40).y).x, 1040) << step;
        Down(w, at(0));
        Move(w, at(0));  // opens the stroke
        Move(w, at(1));  // the first two points are always taken
        Move(w, at(2));
        ASSERT_EQ(w->GetCanvas()->Recording().WrittenPoints(), 2);
        Move(w, at(2 + c.paperStep));
        EXPECT_EQ(w->GetCanvas()->Recording().WrittenPoints(), c.taken ? 3 : 2);
        Up(w, at(2 + c.paperStep));
        EXPECT_FALSE(w->GetCanvas()->InStroke());
        EXPECT_FLOAT_EQ(PenSpacing(c.zoom, brush), c.width > 5 ? c.width / 4 + 2
                                                               : (c.zoom == -2   ? 4
                                                                  : c.zoom == -1 ? 3
                                                                                 : 2));
    }
}

// The test program runs with Wine's own tablet library and no tablet: the library is
// loaded, no context opens, no box shows, and the mouse draws.
TEST_F(PenToolsTest, WinesOwnTabletLibraryWithoutADeviceLeavesTheMouseDrawing) {
    ASSERT_TRUE(TheMainWindow()->pen.tablet && TheMainWindow()->pen.tablet->Loaded());
    HMODULE library = GetModuleHandleA("wintab32.dll");
    ASSERT_NE(library, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(library, path, MAX_PATH);
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(lower.find("\\windows\\system32\\"), std::string::npos) << path;
    EXPECT_FALSE(TheMainWindow()->pen.tablet->IsOpen());
    EXPECT_FALSE(TheMainWindow()->pen.tablet->InProximity());

    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(TheMainWindow()->pen.tablet->IsOpen());  // the activation opened nothing either
    Tools().SetTool(tkPen);
    CurrentBrush().SetColor(0x000000);
    CurrentBrush().SetWidth(5);
    const int32_t from = RecordingSize(w);
    std::vector<POINT> points;
    for (int x = 40; x <= 160; x += 10) points.push_back(ClientOf(w, x, 75));
    Drag(w, points);
    EXPECT_FALSE(w->GetCanvas()->InStroke());
    EventStream s;
    RecordsSince(w, from, s);
    ASSERT_GT(s.Buffer().WritePos(), 0);
    EXPECT_TRUE(IsStrokeCode(s.ReadCode()));
    EXPECT_NE(CompositeAt(w, 100, 75), 0xFFFFFFu);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(PenToolsTest, ALongStrokeIsSplitWithoutAPenUp) {
    DrawingWindow* w = NewWindow(200, 100);
    ASSERT_NE(w, nullptr);
    ShowWindow(w->Handle(), SW_MINIMIZE);  // the 60000 segments need not be painted
    ShowWindow(w->Handle(), SW_RESTORE);
    CurrentBrush().SetWidth(1);
    const POINT a = ClientOf(w, 50, 50), b = ClientOf(w, 60, 50);
    Down(w, a);
    const EventStream& rec = w->GetCanvas()->Recording();
    TheMainWindow()->pen.PenDown(a.x, a.y, 1, 1, false);  // opens
    for (int i = 1; i <= 60001; ++i) {
        const POINT& p = (i % 2) ? b : a;
        TheMainWindow()->pen.PenDown(p.x, p.y, 1, 1, false);
    }
    ASSERT_TRUE(w->GetCanvas()->InStroke());
    EXPECT_EQ(rec.WrittenPoints(), 60001);
    TheMainWindow()->pen.PenDown(a.x, a.y, 1, 1, false);  // closes the record, drawing nothing
    EXPECT_FALSE(w->GetCanvas()->InStroke());
    EXPECT_EQ(w->penUpCount, 0);
    TheMainWindow()->pen.PenDown(b.x, b.y, 1, 1, false);  // a new stroke at its own point
    EXPECT_TRUE(w->GetCanvas()->InStroke());
    EXPECT_EQ(rec.WrittenPoints(), 0);
    Up(w, b);
    EXPECT_EQ(w->penUpCount, 1);
}

TEST_F(PenToolsTest, NothingIsDrawnWhileAModifierIsHeldInPlaybackWithOtherToolsOrInactive) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        std::function<void()> set, reset;
    };
    const Case cases[] = {
        {"shift", [] { HoldKeys({VK_SHIFT}); }, [] { HoldKeys({}); }},
        {"space", [] { HoldKeys({VK_SPACE}); }, [] { HoldKeys({}); }},
        {"R", [] { HoldKeys({'R'}); }, [] { HoldKeys({}); }},
        {"alt", [] { HoldKeys({VK_MENU}); }, [] { HoldKeys({}); }},
        {"playback", [w] { w->playing = 1; }, [w] { w->playing = 0; }},
        {"hand tool", [this] { Tools().SetTool(tkHand); }, [this] { Tools().SetTool(tkPen); }},
        {"line tool", [this] { Tools().SetTool(tkLine); }, [this] { Tools().SetTool(tkPen); }},
        {"tool window active", [] { SetActiveWindow(TheToolsWindow()->Handle()); },
         [this] { Activate(); }},
    };
    const std::vector<POINT> path = {ClientOf(w, 20, 20), ClientOf(w, 40, 30), ClientOf(w, 60, 40)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = RecordingSize(w);
        c.set();
        Down(w, path[0]);
        for (const POINT& p : path) Move(w, p);
        EXPECT_FALSE(w->GetCanvas()->InStroke());
        Up(w, path.back());
        c.reset();
        Tools().ClearPoints();
        if (std::string(c.name) != "line tool") EXPECT_EQ(RecordingSize(w), before);
    }
    // A modifier pressed during a stroke stops its points; the stroke closes at release.
    Down(w, path[0]);
    Move(w, path[0]);
    Move(w, path[1]);
    const int32_t points = w->GetCanvas()->Recording().WrittenPoints();
    HoldKeys({VK_SHIFT});
    Move(w, path[2]);
    EXPECT_EQ(w->GetCanvas()->Recording().WrittenPoints(), points);
    EXPECT_TRUE(w->GetCanvas()->InStroke());
    HoldKeys({});
    Up(w, path[2]);
    EXPECT_FALSE(w->GetCanvas()->InStroke());
    EXPECT_EQ(w->penUpCount, 1);
}

TEST_F(PenToolsTest, InputGoingElsewhereClosesTheStrokeOnceAndTheNextPressDrawsNoStreak) {
    enum Interruption { CaptureLoss, Deactivation, WindowSwitch };
    for (Interruption how : {CaptureLoss, Deactivation, WindowSwitch}) {
        SCOPED_TRACE(how);
        DrawingWindow* w = NewWindow(200, 150);
        ASSERT_NE(w, nullptr);
        Down(w, ClientOf(w, 20, 20));
        Move(w, ClientOf(w, 20, 20));
        Move(w, ClientOf(w, 40, 20));
        Move(w, ClientOf(w, 60, 20));
        ASSERT_TRUE(w->GetCanvas()->InStroke());
        const int32_t before = RecordingSize(w);
        DrawingWindow* other = nullptr;
        switch (how) {
            case CaptureLoss:
                ReleaseCapture();
                break;
            case Deactivation:
                SendMessageW(TheMainWindow()->Handle(), WM_ACTIVATEAPP, FALSE, 0);
                break;
            case WindowSwitch:
                other = NewWindow(100, 100);
                break;
        }
        EXPECT_FALSE(w->GetCanvas()->InStroke());
        EXPECT_EQ(w->penUpCount, 1);
        EXPECT_EQ(w->buttonDown, 0);
        EXPECT_GT(RecordingSize(w), before);
        if (other) {
            other->Destroy();
            Pump();
            SendMessageW(TheMainWindow()->MdiClient(), WM_MDIACTIVATE,
                         reinterpret_cast<WPARAM>(w->Handle()), 0);
            Activate();
        }
        Up(w, ClientOf(w, 60, 20));  // a late release changes nothing
        EXPECT_EQ(w->penUpCount, 1);
        ASSERT_EQ(TheMainWindow()->documents.Active(), w);

        Drag(w, {ClientOf(w, 60, 120), ClientOf(w, 80, 120), ClientOf(w, 100, 120)});
        EXPECT_EQ(w->penUpCount, 2);
        // Nothing between the first stroke's end and the second one's start.
        EXPECT_EQ(CompositeAt(w, 60, 70), 0xFFFFFFu);
        EXPECT_NE(CompositeAt(w, 40, 20), 0xFFFFFFu);
        EXPECT_NE(CompositeAt(w, 80, 120), 0xFFFFFFu);
        w->Destroy();
        Pump();
    }
}

TEST_F(PenToolsTest, AStrokeKeepsItsBrushWhenTheBrushChangesMidStroke) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        std::function<void(Brush&)> change;
    };
    const Case cases[] = {
        {"colour", [](Brush& b) { b.SetColor(0xFF0000); }},
        {"width", [](Brush& b) { b.SetWidth(40); }},
        {"eraser", [](Brush& b) { b.SetKind(bkEraser); }},
    };
    // One stroke along row y, the brush changed halfway when `change` is given.
    auto stroke = [&](int32_t y, const std::function<void(Brush&)>& change) {
        Brush& brush = CurrentBrush();
        brush.SetKind(bkPen);
        brush.SetColor(0x0000FF);
        brush.SetWidth(5);
        brush.SetPressureSize(false);
        Down(w, ClientOf(w, 20, y));
        for (int32_t x = 20; x <= 60; x += 4) Move(w, ClientOf(w, x, y));
        ASSERT_TRUE(w->GetCanvas()->InStroke());
        if (change) {
            change(brush);
            TheMainWindow()->Model().BrushChanged();
        }
        for (int32_t x = 64; x <= 120; x += 4) Move(w, ClientOf(w, x, y));
        Up(w, ClientOf(w, 120, y));
    };
    int32_t y = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stroke(y, c.change);
        stroke(y + 20, nullptr);
        // To its end the stroke is the one drawn without a change, pixel for pixel.
        w->GetPaper()->ComposeAll();
        const Surface& composite = w->GetPaper()->Composite();
        int32_t differing = 0;
        for (int32_t dy = -9; dy <= 9; ++dy)
            for (int32_t x = 10; x <= 130; ++x)
                differing += composite.GetPixel(x, y + dy) != composite.GetPixel(x, y + 20 + dy);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(CompositeAt(w, 100, y), 0xFFFFFFu);
        y += 40;
    }
    // The next stroke takes the brush as it is now.
    stroke(140, cases[0].change);
    Drag(w, {ClientOf(w, 160, 120), ClientOf(w, 160, 130), ClientOf(w, 160, 140)});
    const uint32_t next = CompositeAt(w, 160, 130);
    EXPECT_GT(next >> 16, (next & 0xFF) + 0x80) << std::hex << next;  // red, not blue

    EventStream stream;
    RecordsSince(w, 0, stream);
    stream.AddEndMark();
    Paper replay;
    Brush replayBrush;
    for (int steps = 0; replay.ApplyEvent(stream, replayBrush).goOn; ++steps)
        ASSERT_LT(steps, 100000);
    ExpectSamePaper(*w->GetPaper(), replay);
}

// ---- Live equals replay ----

TEST_F(PenToolsTest, EveryToolsChangesReplayToTheSameLayers) {
    DrawingWindow* w = NewWindow(300, 200);
    ASSERT_NE(w, nullptr);
    Brush& brush = CurrentBrush();
    brush.SetColor(0x3060A0);
    brush.SetWidth(7.37f);
    brush.SetMinSize(33.3f);
    brush.SetGamma(1.234f);
    brush.SetPressureSize(true);
    brush.SetSoftEdge(true);
    ViewTransform& view = w->GetPaper()->View();
    struct View {
        int32_t zoom;
        float angle;
    };
    const View views[] = {{-2, 0}, {0, 0}, {4, 0}, {0, 0.3f}};
    int n = 0;
    for (const View& v : views) {
        view.zoomIndex = v.zoom;
        w->CenterOn(false, 150, 100);
        if (v.angle != 0) {
            view.SetCenter(150, 100);
            view.SetAngle(v.angle);
            w->RefreshView();
        }
        std::vector<POINT> path;
        for (int i = 0; i < 14; ++i)
            path.push_back(ClientOf(w, 120 + 3 * i + n, 80 + (i % 4) * 5 + 2 * n));
        Drag(w, path);
        brush.SetKind(n % 2 ? bkWatercolor : bkPen);
        brush.SetEffect(41.7f + n);
        ++n;
    }
    view.SetAngle(0);
    view.zoomIndex = 0;
    w->CenterOn(false, 150, 100);

    Tools().SetTool(tkLine);
    Drag(w, {ClientOf(w, 10, 190), ClientOf(w, 100, 150), ClientOf(w, 290, 10)});
    Tools().SetTool(tkRectangle);
    Tools().SetFillMode(true);
    Drag(w, {ClientOf(w, 250, 150), ClientOf(w, 200, 100), ClientOf(w, 180, 90)});
    Tools().SetFillMode(false);
    Drag(w, {ClientOf(w, 140, 70), ClientOf(w, 160, 110)});
    Tools().SetTool(tkPolygon);
    Tools().SetFillMode(true);
    PolygonClicks(w, {ClientOf(w, 20, 20), ClientOf(w, 90, 30), ClientOf(w, 40, 120)});
    Tools().SetTool(tkMove);
    Drag(w, {ClientOf(w, 100, 100), ClientOf(w, 117, 93)});
    // Past the paper and past the records' range: at 25 % a client point far out is a
    // paper point beyond 32767.
    view.zoomIndex = -2;
    w->CenterOn(false, 150, 100);
    Tools().SetTool(tkRectangle);
    Drag(w, {ClientOf(w, 280, 180), POINT{20000, 20000}});
    Tools().SetTool(tkPen);
    Down(w, ClientOf(w, 200, 100));
    TheMainWindow()->pen.PenDown(100000, 100000, 1, 1, true);
    TheMainWindow()->pen.PenDown(-100000, 30, 1, 1, true);
    TheMainWindow()->pen.PenDown(30, 100000, 1, 1, true);
    Up(w, ClientOf(w, 200, 100));
    ASSERT_FALSE(w->GetCanvas()->InStroke());

    EventStream stream;
    RecordsSince(w, 0, stream);
    stream.AddEndMark();
    Paper replay;
    Brush replayBrush;
    for (int steps = 0; replay.ApplyEvent(stream, replayBrush).goOn; ++steps)
        ASSERT_LT(steps, 100000);
    ExpectSamePaper(*w->GetPaper(), replay);
    EXPECT_EQ(w->penUpCount, 5);
}

// ---- Shapes ----

TEST_F(PenToolsTest, RectangleDraggedBackwardsIsRecordedNormalized) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    CurrentBrush().SetColor(0x102030);
    Tools().SetTool(tkRectangle);
    Tools().SetFillMode(true);
    const int32_t undo = w->GetPaper()->Layers()->GetLayer(0)->UndoCount();
    const int32_t from = RecordingSize(w);
    // Marks on the layer the composite does not show yet: those inside the repaint
    // rectangle (8, 8, 24, 14) appear with the rectangle, those outside do not.
    struct Mark {
        int32_t x, y;
        bool inside;
    };
    const Mark marks[] = {{8, 8, true},  {31, 21, true}, {8, 21, true},   {31, 8, true},
                          {7, 8, false}, {8, 7, false},  {32, 21, false}, {31, 22, false}};
    TiledImage& layer0 = *MutablePaper(*w->GetCanvas()).Layers()->GetLayerImage(0);
    for (const Mark& m : marks) layer0.SetPixel(m.x, m.y, 0xFF00C000);
    Drag(w, {ClientOf(w, 30, 20), ClientOf(w, 20, 15), ClientOf(w, 10, 10)});
    for (const Mark& m : marks) {
        SCOPED_TRACE(testing::Message() << "mark " << m.x << ", " << m.y);
        const uint32_t expected = m.inside ? 0x00C000u : 0xFFFFFFu;
        EXPECT_EQ(w->GetPaper()->Composite().GetPixel(m.x, m.y) & 0xFFFFFF, expected);
        const POINT p = ClientOf(w, m.x, m.y);
        EXPECT_EQ(ClientPixel(w->Handle(), p.x, p.y), expected);
    }
    EventStream s;
    RecordsSince(w, from, s);
    ASSERT_EQ(s.ReadCode(), evFillRect);
    const auto rect = s.Read<records::FillRect>();
    EXPECT_EQ(rect.layer, 0);
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.y, 10);
    EXPECT_EQ(rect.width, 20);
    EXPECT_EQ(rect.height, 10);
    EXPECT_EQ(rect.color, 0x102030u);
    EXPECT_EQ(s.Buffer().ReadPos(), s.Buffer().WritePos());  // one record, no stroke
    EXPECT_EQ(w->GetPaper()->Layers()->GetLayer(0)->UndoCount(), undo + 1);
    EXPECT_EQ(CompositeAt(w, 10, 10), 0x102030u);
    EXPECT_EQ(CompositeAt(w, 29, 19), 0x102030u);
    EXPECT_EQ(CompositeAt(w, 30, 20), 0xFFFFFFu);
    EXPECT_EQ(Tools().PointCount(), 0);

    // A click without movement, with the rectangle or the line, records nothing,
    // empties the current selection slot (only that one) and leaves the button up, so
    // that a move with the pen afterwards draws nothing.
    SelectionSlots& slots = *MutablePaper(*w->GetCanvas()).Selections();
    for (ToolKind tool : {tkRectangle, tkLine}) {
        SCOPED_TRACE(int(tool));
        slots.SelectAll(0);
        ASSERT_TRUE(slots.StoreSlot(0));  // the selection kept in a slot above
        slots.SelectAll(0);
        ASSERT_EQ(slots.CurrentSlot(), 0);
        const int32_t kept = slots.HighestSlot();
        Tools().SetTool(tool);
        const int32_t size = RecordingSize(w);
        Down(w, ClientOf(w, 50, 50));
        Up(w, ClientOf(w, 50, 50));
        EXPECT_EQ(RecordingSize(w), size);
        EXPECT_TRUE(slots.IsEmpty(0));
        EXPECT_FALSE(slots.IsEmpty(kept));
        EXPECT_EQ(w->buttonDown, 0);
        EXPECT_EQ(Tools().PointCount(), 0);
        Tools().SetTool(tkPen);
        Move(w, ClientOf(w, 60, 60));
        Move(w, ClientOf(w, 70, 60));
        EXPECT_FALSE(w->GetCanvas()->InStroke());
        EXPECT_EQ(RecordingSize(w), size);
    }
}

// The client area of a window as the screen shows it, beside its scroll bars (16
// pixels at the right and the bottom), as 0xRRGGBB.
std::vector<uint32_t> WindowShot(HWND h, int cw, int ch) {
    HDC window = GetDC(h);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP shot = CreateCompatibleBitmap(window, cw, ch);
    HGDIOBJ old = SelectObject(memory, shot);
    BitBlt(memory, 0, 0, cw, ch, window, 0, 0, SRCCOPY);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < ch - 16; ++y)
        for (int x = 0; x < cw - 16; ++x) {
            const COLORREF p = GetPixel(memory, x, y);
            pixels.push_back(GetRValue(p) << 16 | GetGValue(p) << 8 | GetBValue(p));
        }
    SelectObject(memory, old);
    DeleteObject(shot);
    DeleteDC(memory);
    ReleaseDC(h, window);
    return pixels;
}

// A shape's rubber band dragged out over the desk and around is wiped there too, as on
// the paper: after the moves the window shows what a full repaint with the last band
// shows.
TEST_F(PenToolsTest, RubberBandsLeaveNothingOnTheDesk) {
    struct Case {
        ToolKind tool;
        int32_t zoom;
    };
    for (const Case& c : {Case{tkRectangle, 0}, Case{tkLine, 0}, Case{tkPolygon, 0},
                          Case{tkRectangle, -2}, Case{tkRectangle, 2}}) {
        SCOPED_TRACE(testing::Message() << "tool " << int{c.tool} << " zoom " << c.zoom);
        DrawingWindow* w = NewWindow(100, 80, c.zoom);
        ASSERT_NE(w, nullptr);
        Tools().SetTool(c.tool);
        const POINT start = ClientOf(w, 50, 40);
        Down(w, start);
        if (c.tool == tkPolygon) Up(w, start);
        // Out over the desk to each corner of the window, then back onto the paper.
        for (POINT p : {POINT{395, 295}, POINT{5, 295}, POINT{5, 5}, POINT{395, 5}, POINT{200, 5}})
            Move(w, p);
        const POINT last = ClientOf(w, 60, 45);
        Move(w, last);

        const int cw = w->ClientWidth(), ch = w->ClientHeight();
        const std::vector<uint32_t> shown = WindowShot(w->Handle(), cw, ch);
        w->RefreshView();
        Tools().DrawRubberBand(*w, *w->GetPaper(), last.x, last.y);
        const std::vector<uint32_t> clean = WindowShot(w->Handle(), cw, ch);
        ASSERT_EQ(shown.size(), clean.size());
        int differing = 0;
        for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != clean[i];
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(shown[0], DeskColor);

        Tools().ClearPoints();
        Up(w, last);
        w->Destroy();
        Pump();
    }
    Tools().SetTool(tkPen);
}

// A finished shape takes its last outline away from the desk as well: a rectangle
// pressed on the paper and released over the desk, and a polygon with a vertex on the
// desk, leave the window as a full repaint shows it.
TEST_F(PenToolsTest, AFinishedShapeLeavesNoOutlineOnTheDesk) {
    struct Case {
        ToolKind tool;
        bool fill;
        int32_t zoom;
    };
    for (const Case& c :
         {Case{tkRectangle, true, 0}, Case{tkRectangle, false, 3}, Case{tkRectangle, true, -1},
          Case{tkPolygon, true, 0}, Case{tkPolygon, false, 3}, Case{tkPolygon, true, -1}}) {
        SCOPED_TRACE(testing::Message()
                     << "tool " << int{c.tool} << " fill " << c.fill << " zoom " << c.zoom);
        DrawingWindow* w = NewWindow(100, 80, c.zoom);
        ASSERT_NE(w, nullptr);
        Tools().SetTool(c.tool);
        Tools().SetFillMode(c.fill);
        const int cw = w->ClientWidth(), ch = w->ClientHeight();
        const POINT onDesk{cw - 24, 6};
        const POINT paperPoint = ClientOf(w, 50, 40);
        ASSERT_LT(onDesk.y, ClientOf(w, 0, 0).y);  // above the paper at every zoom
        const int32_t from = RecordingSize(w);
        if (c.tool == tkRectangle) {
            Drag(w, {paperPoint, ClientOf(w, 70, 60), onDesk});
        } else {
            const POINT last = ClientOf(w, 30, 70);
            for (POINT p : {paperPoint, onDesk, last}) {
                Move(w, p);
                Down(w, p);
                Up(w, p);
            }
            Send(w, WM_LBUTTONDBLCLK, last.x, last.y, MK_LBUTTON);
            Up(w, last);
        }
        EXPECT_GT(RecordingSize(w), from);  // the shape was applied
        EXPECT_EQ(Tools().PointCount(), 0);

        const std::vector<uint32_t> shown = WindowShot(w->Handle(), cw, ch);
        w->RefreshView();
        const std::vector<uint32_t> clean = WindowShot(w->Handle(), cw, ch);
        ASSERT_EQ(shown.size(), clean.size());
        int differing = 0;
        for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != clean[i];
        EXPECT_EQ(differing, 0);
        w->Destroy();
        Pump();
    }
    Tools().SetTool(tkPen);
}

TEST_F(PenToolsTest, PolygonFromTheRealClickSequence) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    Tools().SetTool(tkPolygon);
    Tools().SetFillMode(false);

    // Two presses: dropped, nothing recorded.
    int32_t from = RecordingSize(w);
    PolygonClicks(w, {ClientOf(w, 10, 10), ClientOf(w, 50, 10)});
    EXPECT_EQ(RecordingSize(w), from);
    EXPECT_EQ(Tools().PointCount(), 0);
    EXPECT_EQ(w->ignoreNextPress, 0);  // the press after the double click was swallowed

    // Three: recorded with its three vertices.
    PolygonClicks(w, {ClientOf(w, 10, 10), ClientOf(w, 50, 10), ClientOf(w, 30, 40)});
    EventStream s;
    RecordsSince(w, from, s);
    ASSERT_EQ(s.ReadCode(), evClearPolygon);
    const std::vector<EventPoint> points = s.Read<records::ClearPolygon>().vertices;
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[1].x, 50);
    EXPECT_EQ(points[2].y, 40);
    EXPECT_EQ(Tools().PointCount(), 0);
    EXPECT_EQ(w->ignoreNextPress, 0);
    // The next press is a vertex again.
    Down(w, ClientOf(w, 5, 5));
    Up(w, ClientOf(w, 5, 5));
    EXPECT_EQ(Tools().PointCount(), 1);
    // A right press takes the last vertex away.
    RightClick(w, ClientOf(w, 5, 5));
    EXPECT_EQ(Tools().PointCount(), 0);
}

TEST_F(PenToolsTest, LayerMoveRecordsOneOffsetAndAPlainClickNothing) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    Canvas& canvas = *w->GetCanvas();
    canvas.FillRect(0, 10, 10, 5, 5, 0x0000FF);
    Tools().SetTool(tkMove);
    const int32_t undo = w->GetPaper()->Layers()->GetLayer(0)->UndoCount();
    int32_t from = RecordingSize(w);
    Drag(w, {ClientOf(w, 50, 50), ClientOf(w, 50, 50)});
    EXPECT_EQ(RecordingSize(w), from);
    EXPECT_EQ(w->GetPaper()->Layers()->GetLayer(0)->UndoCount(), undo);

    Drag(w, {ClientOf(w, 50, 50), ClientOf(w, 60, 55), ClientOf(w, 70, 57)});
    EventStream s;
    RecordsSince(w, from, s);
    ASSERT_EQ(s.ReadCode(), evOffsetLayer);
    const auto offset = s.Read<records::OffsetLayer>();
    EXPECT_EQ(offset.dx, 20);
    EXPECT_EQ(offset.dy, 7);
    EXPECT_EQ(s.Buffer().ReadPos(), s.Buffer().WritePos());
    EXPECT_EQ(CompositeAt(w, 31, 18), 0x0000FFu);
    EXPECT_EQ(Tools().moveState, dsArmed);
}

TEST_F(PenToolsTest, ReleasingSpaceEndsAHandDragWhileTheButtonIsHeld) {
    DrawingWindow* w = NewWindow(1000, 800);
    ASSERT_NE(w, nullptr);
    Tools().SetTool(tkPen);
    HoldKeys({VK_SPACE});
    SendMessageW(w->Handle(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(Tools().scrollState, dsArmed);
    const int32_t h0 = w->horzBar.position, v0 = w->vertBar.position;
    Down(w, POINT{200, 150});
    Move(w, POINT{170, 130});
    EXPECT_EQ(Tools().scrollState, dsDragging);
    EXPECT_EQ(w->horzBar.position, h0 + 30);
    EXPECT_EQ(w->vertBar.position, v0 + 20);
    // Space goes up with the button still down: the drag is over, later moves do
    // not scroll.
    HoldKeys({});
    SendMessageW(w->Handle(), WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(Tools().scrollState, dsOff);
    EXPECT_EQ(Tools().CursorNumber(), tcPen);
    Move(w, POINT{100, 100});
    EXPECT_EQ(w->horzBar.position, h0 + 30);
    EXPECT_EQ(w->vertBar.position, v0 + 20);
    Up(w, POINT{100, 100});
    EXPECT_FALSE(w->GetCanvas()->InStroke());
}

// ---- Eyedropper, zoom clicks, the wheel ----

TEST_F(PenToolsTest, EyedropperReadsTheCompositeOrWithCtrlTheLayer) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    Canvas& canvas = *w->GetCanvas();
    canvas.FillRect(0, 0, 0, 100, 150, 0x80FF80);
    canvas.NewLayer(0);
    const int32_t top = w->GetPaper()->Layers()->CurrentIndex();
    canvas.FillRect(top, 0, 0, 200, 50, 0xFF8080);
    w->RecomposeAndRefresh();
    const uint32_t both = CompositeAt(w, 10, 10);
    ASSERT_NE(both, 0xFF8080u);
    struct Case {
        const char* name;
        ToolKind tool;
        bool right, ctrl;
        int32_t x, y;
        uint32_t color;
    };
    const Case cases[] = {
        {"composite", tkPen, true, false, 10, 10, both},
        {"layer", tkPen, true, true, 10, 10, 0xFF8080},
        {"layer below its fill", tkPen, true, true, 10, 100, 0xFFFFFF},
        {"eyedropper tool", tkEyedropper, false, false, 150, 100, 0xFFFFFF},
        {"eyedropper, lower layer", tkEyedropper, false, false, 50, 100, 0x80FF80},
        // Beside the paper both reads take the nearest paper pixel.
        {"left of the paper", tkPen, true, false, -30, 10, both},
        {"left of the paper, layer", tkPen, true, true, -30, 10, 0xFF8080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentBrush().SetColor(0x123456);
        Tools().SetTool(c.tool);
        if (c.ctrl) HoldKeys({VK_CONTROL});
        const POINT p = ClientOf(w, c.x, c.y);
        if (c.right)
            RightClick(w, p);
        else
            Drag(w, {p});
        HoldKeys({});
        EXPECT_EQ(CurrentBrush().color, c.color);
    }
    // Not while a stroke is open.
    Tools().SetTool(tkPen);
    CurrentBrush().SetColor(0x123456);
    Down(w, ClientOf(w, 150, 100));
    Move(w, ClientOf(w, 150, 100));
    ASSERT_TRUE(w->GetCanvas()->InStroke());
    Send(w, WM_RBUTTONDOWN, ClientOf(w, 10, 10).x, ClientOf(w, 10, 10).y, MK_LBUTTON | MK_RBUTTON);
    EXPECT_EQ(CurrentBrush().color, 0x123456u);
}

TEST_F(PenToolsTest, ZoomClicksAndTheWheelStopAtTheLimits) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    ViewTransform& view = w->GetPaper()->View();
    const POINT c{200, 150};
    auto click = [&](std::initializer_list<int> keys) {
        HoldKeys(keys);
        Down(w, c);
        Up(w, c);
        HoldKeys({});
    };
    auto wheel = [&](int delta) {
        POINT s = c;
        ClientToScreen(w->Handle(), &s);
        SendMessageW(w->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                     MAKELPARAM(s.x, s.y));
    };
    for (int i = 0, expected = 1; i < 8; ++i, expected = std::min(expected + 1, 6)) {
        click({VK_CONTROL, VK_SPACE});
        EXPECT_EQ(view.zoomIndex, expected);
    }
    for (int i = 0, expected = 5; i < 10; ++i, expected = std::max(expected - 1, -2)) {
        click({VK_CONTROL, VK_MENU, VK_SPACE});
        EXPECT_EQ(view.zoomIndex, expected);
    }
    click({VK_CONTROL});  // Ctrl alone: no zoom
    EXPECT_EQ(view.zoomIndex, -2);
    for (int i = 0, expected = -1; i < 10; ++i, expected = std::min(expected + 1, 6)) {
        wheel(-WHEEL_DELTA);  // toward the user
        EXPECT_EQ(view.zoomIndex, expected);
    }
    for (int i = 0, expected = 5; i < 10; ++i, expected = std::max(expected - 1, -2)) {
        wheel(WHEEL_DELTA);
        EXPECT_EQ(view.zoomIndex, expected);
    }
    EXPECT_FALSE(w->GetCanvas()->InStroke());
}

// ---- The palette window ----

TEST_F(PenToolsTest, PaletteWindowChoosesToolsAndZoomsTheActiveWindow) {
    DrawingWindow* w = NewWindow(200, 150);
    ASSERT_NE(w, nullptr);
    HWND palette = FindWindowW(ToolsWindow::kClassName, nullptr);
    ASSERT_EQ(palette, TheToolsWindow()->Handle());
    RECT r;
    GetClientRect(palette, &r);
    EXPECT_EQ(r.right, kPaletteWidth);
    EXPECT_EQ(r.bottom, kPaletteHeight);
    EXPECT_TRUE(GetWindowLongPtrW(palette, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongPtrW(palette, GWL_STYLE) & WS_SYSMENU);

    auto press = [&](int x, int y) {
        SendMessageW(palette, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(palette, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    press(40, 60);
    EXPECT_EQ(Tools().Tool(), tkRectangle);
    EXPECT_FALSE(Tools().FillMode());
    const int32_t zoom = w->GetPaper()->View().zoomIndex;
    press(10, 130);  // zoom in: the tool stays
    EXPECT_EQ(w->GetPaper()->View().zoomIndex, zoom + 1);
    EXPECT_EQ(Tools().Tool(), tkRectangle);
    // The line button ends a view rotation.
    w->GetPaper()->View().SetAngle(0.5f);
    press(40, 30);
    EXPECT_EQ(Tools().Tool(), tkLine);
    EXPECT_FALSE(w->GetPaper()->View().Rotated());
    // A double click on the hand row sets 100 %.
    SendMessageW(palette, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 110));
    SendMessageW(palette, WM_LBUTTONUP, 0, MAKELPARAM(10, 110));
    SendMessageW(palette, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 110));
    SendMessageW(palette, WM_LBUTTONUP, 0, MAKELPARAM(10, 110));
    EXPECT_EQ(w->GetPaper()->View().zoomIndex, 0);
    EXPECT_EQ(Tools().Tool(), tkHand);
    // A tool chosen elsewhere (a key) is the palette's tool.
    TheMainWindow()->shortcuts.Key('I');
    EXPECT_EQ(Tools().Tool(), tkEyedropper);
}

}  // namespace
}  // namespace brisolan::test
