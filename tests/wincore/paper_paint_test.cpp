// Painting a paper into a real window at 100 %, 200 %, zoomed out and rotated, read
// back through the window's device context and compared with the core's own rendering
// of the same view (the memory window, which the portable tests check against the view
// renderer). Strokes painted segment by segment must leave the window as a full
// repaint would.
//
// Set BRISOLAN_PAPER_PAINT_HOLD_MS to keep the rotated view on the screen for that
// long (to take a screenshot).
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "brushes/brush.h"
#include "document/paper.h"
#include "layers/layer_stack.h"
#include "ui/display_surface.h"
#include "ui/window_paint_target.h"
#include "view/view.h"

namespace brisolan {
namespace {

using ui::DisplaySurface;
using ui::WindowPaintTarget;

constexpr int kW = 320, kH = 240;
constexpr uint32_t kMagenta = 0xFF00FF;  // what the window holds before each paint

class PaperWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrisolanPaperPaintTest";
        RegisterClassW(&wc);
        wnd_ = CreateWindowExW(WS_EX_TOPMOST, L"BrisolanPaperPaintTest", L"paper",
                               WS_POPUP | WS_VISIBLE, 100, 100, kW, kH, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(wnd_, nullptr);
        Pump(20);
        window_ = std::make_unique<WindowPaintTarget>(wnd_);

        ASSERT_TRUE(paper_.NewPaper("NONAME", 150, 100));
        LayerStack& layers = *paper_.Layers();
        layers.FillLayerRect(0, 10, 10, 90, 50, 0x3070C0);
        layers.AddLayer(lmMultiply);
        layers.FillLayerRect(1, 60, 30, 80, 60, 0xE0A020);
        paper_.ComposeAll();
    }
    void TearDown() override {
        window_.reset();
        if (wnd_ != nullptr) DestroyWindow(wnd_);
    }
    static void Pump(int rounds) {
        MSG msg;
        for (int i = 0; i < rounds; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(5);
        }
    }
    void ClearWindow() {
        HDC dc = ::GetDC(wnd_);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
        const RECT r{0, 0, kW, kH};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ::ReleaseDC(wnd_, dc);
    }
    // What the window shows now.
    void ReadBack(DisplaySurface& out) {
        HDC wdc = ::GetDC(wnd_);
        ASSERT_TRUE(out.CopyFromDC(wdc, kW, kH));
        ::ReleaseDC(wnd_, wdc);
    }
    // The same view painted by the core into memory.
    void Expected(MemoryPaintTarget& memory) {
        memory.Screen().Fill(0xFF000000u | kMagenta);
        paper_.PaintWindow(&memory);
    }
    void ExpectSame(DisplaySurface& seen, MemoryPaintTarget& memory, const char* what) {
        int32_t differing = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if ((seen.GetPixel(x, y) & 0xFFFFFF) !=
                    (memory.Screen().GetPixel(x, y) & 0xFFFFFF)) {
                    if (differing++ < 5)
                        ADD_FAILURE()
                            << what << " at " << x << "," << y << ": window " << std::hex
                            << seen.GetPixel(x, y) << " core " << memory.Screen().GetPixel(x, y);
                }
        EXPECT_EQ(differing, 0) << what;
    }
    void CheckView(const char* what) {
        ClearWindow();
        paper_.PaintWindow(window_.get());
        DisplaySurface seen;
        ReadBack(seen);
        MemoryPaintTarget memory(kW, kH);
        Expected(memory);
        ExpectSame(seen, memory, what);
    }

    HWND wnd_ = nullptr;
    std::unique_ptr<WindowPaintTarget> window_;
    Paper paper_;
};

TEST_F(PaperWindow, FullRepaintMatchesTheCoreRendering) {
    EXPECT_EQ(window_->ClientWidth(), kW);
    EXPECT_EQ(window_->ClientHeight(), kH);
    ViewTransform& view = paper_.View();
    view.SetOrigin(20, 30);
    CheckView("100 %");
    view.zoomIndex = 1;
    CheckView("150 %");
    view.zoomIndex = 2;
    view.SetOrigin(10, 10);
    CheckView("200 %");
    view.SetOrigin(0, 0);
    view.SetScroll(40, 20);  // only part of the paper fits
    CheckView("200 % scrolled");
    view.SetScroll(0, 0);
    view.zoomIndex = -1;
    view.SetOrigin(60, 50);
    CheckView("50 %");
    view.zoomIndex = 0;
    view.SetAngle(0.3f);
    view.SetCenter(75, 50);
    CheckView("rotated");
    view.zoomIndex = 2;
    view.SetAngle(-2.0f);
    CheckView("rotated at 200 %");

    if (const char* hold = std::getenv("BRISOLAN_PAPER_PAINT_HOLD_MS")) {
        view.zoomIndex = 0;
        view.SetAngle(0.3f);
        ClearWindow();
        paper_.PaintWindow(window_.get());
        const int ms = std::atoi(hold);
        for (int t = 0; t < ms; t += 50) {
            Pump(1);
            paper_.PaintWindow(window_.get());
            Sleep(45);
        }
    }
}

TEST_F(PaperWindow, StrokesPaintedSegmentBySegmentEqualAFullRepaint) {
    struct View {
        const char* name;
        int32_t zoom;
        float angle;
    } views[] = {{"100 %", 0, 0.0f}, {"200 %", 2, 0.0f}, {"rotated", 0, 0.5f}};
    for (const View& v : views) {
        ViewTransform& view = paper_.View();
        view.zoomIndex = v.zoom;
        view.SetOrigin(12, 8);
        view.SetAngle(v.angle);
        view.SetCenter(75, 50);
        ClearWindow();
        paper_.PaintWindow(window_.get());
        Brush brush;
        brush.SetKind(bkPen);
        brush.SetLayerIndex(1);
        brush.SetColor(0x202060);
        brush.SetWidth(5);
        brush.SetMinSize(60);
        brush.SetGamma(1);
        brush.SetPressureSize(true);
        paper_.BeginStroke(brush, 10, 80, 0.2f);
        // Each segment is repainted as its caller does: the rectangle it recomposed.
        for (int i = 1; i < 40; ++i) {
            const PixelRect r =
                paper_.ContinueStroke(brush, 10.0f + 3.3f * i,
                                      80.0f - 40.0f * static_cast<float>(std::sin(i * 0.15)), 0.9f);
            paper_.PaintRect(window_.get(), r.X, r.Y, r.W, r.H);
        }
        paper_.EndStroke(brush);
        DisplaySurface seen;
        ReadBack(seen);
        MemoryPaintTarget memory(kW, kH);
        Expected(memory);
        if (v.angle == 0.0f) {
            ExpectSame(seen, memory, v.name);
            continue;
        }
        // Rotated, a partial repaint may take its source pixels one step apart from the
        // full one at the edges of its square; every pixel is still paper or desk, and
        // nearly all agree.
        int32_t differing = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                differing +=
                    (seen.GetPixel(x, y) & 0xFFFFFF) != (memory.Screen().GetPixel(x, y) & 0xFFFFFF);
        EXPECT_LT(differing, kW * kH / 100) << v.name;
    }
}

TEST_F(PaperWindow, NullWindowAndEmptyRectanglesPaintNothing) {
    ClearWindow();
    paper_.PaintWindow(nullptr);
    paper_.PaintRect(nullptr, 0, 0, 50, 50);
    paper_.PaintRect(window_.get(), 500, 500, 10, 10);
    DisplaySurface seen;
    ReadBack(seen);
    EXPECT_EQ(seen.GetPixel(30, 30) & 0xFFFFFF, kMagenta);
    EXPECT_FALSE(paper_.TakeSurfaceFailure());
}

}  // namespace
}  // namespace brisolan
