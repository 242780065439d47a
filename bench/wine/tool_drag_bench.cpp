// What the drawing window's mouse tools cost per step on a real window: one hand-scroll
// tick and one rotation tick (DrawingWindow::TrackToolDrags, as the update tick calls
// it, with the view repainted) on a 3000 x 3000 paper of 8 layers at 100 % in a
// 1280 x 1000 client, and one mouse move over a polygon of 1000 vertices (the rubber
// band's old box repainted and the band drawn). The cursor is fed through the cursor
// seam; the messages are real. Run by hand under Wine, on an X display whose screen
// holds a 1280 x 1000 client with the frame around it (Xvfb -screen 0 1920x1200x24):
//   scripts/wine-run build/win/bench/wine/tool_drag_bench.exe
// Prints min, median and 95th percentile milliseconds per step.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "document/canvas.h"
#include "document/paper.h"
#include "drawing/drawing_window.h"
#include "drawing/tool_mode.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "program/program.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "view/view.h"
#include "windows/tools_window.h"

using namespace brisolan;

namespace {

constexpr int kClientW = 1280, kClientH = 1000;
constexpr int kPaper = 3000, kLayers = 8;
constexpr int kSteps = 300;

POINT cursor{0, 0};

double Millis(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
}

void Report(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s min %7.2f ms   median %7.2f ms   p95 %7.2f ms\n", name, ms.front(),
                ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
}

// Times `step` after moving the cursor to each screen point of `path`.
std::vector<double> TimeSteps(const std::vector<POINT>& path, const std::function<void()>& step) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    std::vector<double> ms;
    for (const POINT& p : path) {
        cursor = p;
        QueryPerformanceCounter(&a);
        step();
        GdiFlush();
        QueryPerformanceCounter(&b);
        ms.push_back(Millis(a, b, freq));
    }
    return ms;
}

// Screen points on a circle of the given radius around the client centre, `step`
// radians apart, starting at angle 0.
std::vector<POINT> Circle(DrawingWindow& w, double radius, double step, int count) {
    POINT c{w.ClientWidth() / 2, w.ClientHeight() / 2};
    ClientToScreen(w.Handle(), &c);
    std::vector<POINT> path;
    for (int i = 0; i < count; ++i)
        path.push_back(
            POINT{c.x + int(radius * std::cos(i * step)), c.y + int(radius * std::sin(i * step))});
    return path;
}

void Press(DrawingWindow& w, UINT message, POINT screen) {
    cursor = screen;
    POINT p = screen;
    ScreenToClient(w.Handle(), &p);
    SendMessageW(w.Handle(), message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                 MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

}  // namespace

int main() {
    ui::Application& app = ui::Application::Get();
    app.Initialize(GetModuleHandleW(nullptr));
    if (!CreateForms({})) return 1;
    TheMainWindow()->Show();
    app.ProcessMessages();
    ui::SetCursorPosSource([] { return cursor; });
    SetWindowPos(TheMainWindow()->Handle(), nullptr, 0, 0, kClientW + 200, kClientH + 180,
                 SWP_NOZORDER);
    DrawingWindow* w = TheMainWindow()->documents.Open();
    if (!w) return 1;
    Canvas& canvas = *w->GetCanvas();
    canvas.NewPaper(kPaper, kPaper);
    for (int i = 1; i < kLayers; ++i) canvas.NewLayer(0);
    for (int i = 0; i < kLayers; ++i)
        canvas.FillRect(i, 100 + 300 * i, 100 + 200 * i, 1200, 1500, 0x203040u * uint32_t(i + 1));
    w->PaperSized();
    RECT r{0, 0, kClientW, kClientH};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(w->Handle(), GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(w->Handle(), GWL_EXSTYLE)));
    SetWindowPos(w->Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    w->CenterOn(false, kPaper / 2, kPaper / 2);
    w->RecomposeAndRefresh();
    SetActiveWindow(TheMainWindow()->Handle());
    app.ProcessMessages();
    if (w->ClientWidth() != kClientW || w->ClientHeight() != kClientH) {
        std::printf("the client is %d x %d, not %d x %d: use a larger screen\n", w->ClientWidth(),
                    w->ClientHeight(), kClientW, kClientH);
        return 1;
    }
    ToolMode& tools = TheMainWindow()->tools;

    // Hand scroll: 8 screen pixels a tick around a circle, so the view keeps moving.
    tools.SetTool(tkHand);
    std::vector<POINT> path = Circle(*w, 160, 0.05, kSteps);
    Press(*w, WM_LBUTTONDOWN, path.front());
    TimeSteps({path.begin(), path.begin() + 20}, [w] { w->TrackToolDrags(); });  // warm-up
    int scrolled = 0;
    Report("hand-scroll tick",
           TimeSteps(path, [w, &scrolled] { scrolled += w->TrackToolDrags(); }));
    std::printf("  (%d of %d ticks moved the view)\n", scrolled, kSteps);
    Press(*w, WM_LBUTTONUP, path.back());

    // Rotation: the same circle; each tick turns the view by about 0.05 rad.
    tools.SetTool(tkRotate);
    Press(*w, WM_LBUTTONDOWN, path.front());
    TimeSteps({path.begin(), path.begin() + 20}, [w] { w->TrackToolDrags(); });
    int turned = 0;
    Report("rotation tick", TimeSteps(path, [w, &turned] { turned += w->TrackToolDrags(); }));
    std::printf("  (%d of %d ticks turned the view, to %.2f rad)\n", turned, kSteps,
                w->GetPaper()->View().angle);
    Press(*w, WM_LBUTTONUP, path.back());
    w->ResetRotation();
    w->RefreshView();

    // The polygon's band: 1000 vertices clicked on a star around the centre, then moves.
    tools.SetTool(tkPolygon);
    tools.SetFillMode(true);
    const std::vector<POINT> star = Circle(*w, 420, 0.0317, 1000);
    for (size_t i = 0; i < star.size(); ++i) {
        POINT p = star[i];
        if (i % 2) p = POINT{(p.x + path.front().x * 3) / 4, (p.y + path.front().y * 3) / 4};
        tools.AddPolygonVertex([&] {
            POINT q = p;
            ScreenToClient(w->Handle(), &q);
            IntPoint v{q.x, q.y};
            w->GetPaper()->View().ScreenToPaper(w->ClientWidth(), w->ClientHeight(), v);
            return v;
        }());
    }
    if (tools.PointCount() != 1000) return 1;
    auto move = [w] {
        POINT p = cursor;
        ScreenToClient(w->Handle(), &p);
        SendMessageW(w->Handle(), WM_MOUSEMOVE, 0,
                     MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    };
    TimeSteps({path.begin(), path.begin() + 20}, move);
    Report("polygon band of 1000 vertices, a move", TimeSteps(path, move));
    tools.ClearPoints();
    tools.SetTool(tkPen);

    ui::SetCursorPosSource(nullptr);
    TheMainWindow()->closing = true;
    FreeForms();
    return 0;
}
