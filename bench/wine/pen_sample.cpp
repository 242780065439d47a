// What one pen sample costs in the painting program: MainWindow::PenDown with the
// segment drawn, recomposed and painted into the drawing window, on a 3000 x 3000
// paper of 8 layers at 100 %, for brush widths 1, 16, 50 and 200. Run by hand under
// Wine, on an X display (Xvfb will do):
//   scripts/wine-run build/win/bench/wine/pen_sample_bench.exe
// Every sample lies just beyond the pen's spacing from the one before, so each draws
// a segment. Prints the median and 95th percentile milliseconds of 400 samples per
// width, and how many of them the stroke took.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "drawing/pen_router.h"
#include "program/main_window.h"
#include "program/program.h"
#include "ui/app.h"

using namespace brisolan;

namespace {

double Millis(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
}

}  // namespace

int main() {
    ui::Application& app = ui::Application::Get();
    app.Initialize(GetModuleHandleW(nullptr));
    if (!CreateForms({})) return 1;
    TheMainWindow()->Show();
    app.ProcessMessages();
    DrawingWindow* w = TheMainWindow()->documents.Open();
    if (!w) return 1;
    Canvas& canvas = *w->GetCanvas();
    canvas.NewPaper(3000, 3000);
    for (int i = 1; i < 8; ++i) canvas.NewLayer(0);
    w->PaperSized();
    w->SetWindowState(ui::WindowState::Maximized);
    w->CenterOn(false, 1500, 1500);
    w->RecomposeAndRefresh();
    SetActiveWindow(TheMainWindow()->Handle());
    app.ProcessMessages();

    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    const int cx = w->ClientWidth() / 2, cy = w->ClientHeight() / 2;
    for (float width : {1.0f, 16.0f, 50.0f, 200.0f}) {
        Brush& brush = TheMainWindow()->Model().CurrentBrush();
        brush.SetWidth(width);
        brush.SetPressureSize(false);
        // Around a circle of radius 250, one spacing and two pixels apart.
        const double step = (PenSpacing(0, brush) + 2.0) / 250.0;
        w->buttonDown = 1;
        std::vector<double> ms;
        TheMainWindow()->pen.PenDown(cx + 250, cy, 1, 1, false);
        for (int i = 1; i <= 400; ++i) {
            const double t = i * step;
            const int x = cx + int(std::lround(250 * std::cos(t)));
            const int y = cy + int(std::lround(250 * std::sin(t)));
            QueryPerformanceCounter(&a);
            TheMainWindow()->pen.PenDown(x, y, 1, 1, false);
            GdiFlush();
            QueryPerformanceCounter(&b);
            ms.push_back(Millis(a, b, freq));
        }
        const int32_t taken = canvas.Recording().WrittenPoints();
        TheMainWindow()->pen.PenUp(cx, cy, 0, false);
        w->buttonDown = 0;
        std::sort(ms.begin(), ms.end());
        std::printf("width %5.0f   median %7.2f ms   p95 %7.2f ms   (%d of 400 samples taken)\n",
                    width, ms[ms.size() / 2], ms[ms.size() * 95 / 100], taken);
    }
    TheMainWindow()->closing = true;
    FreeForms();
    return 0;
}
