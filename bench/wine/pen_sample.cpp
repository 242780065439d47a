// What one pen sample costs in the painting program: MainWindow::PenDown with the
// segment drawn, recomposed and painted into the drawing window, on a 3000 x 3000
// paper of 8 layers at 100 %, for brush widths 1, 16, 50 and 200. Run by hand under
// Wine, on an X display (Xvfb will do):
//   scripts/wine-run build/win/bench/wine/pen_sample_bench.exe
// Prints the median and 95th percentile milliseconds of 400 samples per width.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "canvas.h"
#include "drawing_window.h"
#include "main_window.h"
#include "program.h"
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
    mainWindow->Show();
    app.ProcessMessages();
    DrawingWindow* w = mainWindow->CreateDrawWindow();
    if (!w) return 1;
    Canvas& canvas = *w->GetCanvas();
    canvas.NewPaper(3000, 3000);
    for (int i = 1; i < 8; ++i) canvas.NewLayer(0);
    w->PaperSized();
    w->SetWindowState(ui::WindowState::Maximized);
    w->CenterOn(false, 1500, 1500);
    w->RecomposeAndRefresh();
    SetActiveWindow(mainWindow->Handle());
    app.ProcessMessages();

    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    const int cx = w->ClientWidth() / 2, cy = w->ClientHeight() / 2;
    for (float width : {1.0f, 16.0f, 50.0f, 200.0f}) {
        mainWindow->Model().CurrentBrush().SetWidth(width);
        w->buttonDown = 1;
        std::vector<double> ms;
        mainWindow->PenDown(cx - 300, cy, 1, 1, false);
        for (int i = 0; i < 400; ++i) {
            // A circle of radius 250 in steps far enough apart for every width.
            const double t = i * 0.05;
            const int x = cx + int(250 * std::cos(t)), y = cy + int(250 * std::sin(t));
            QueryPerformanceCounter(&a);
            mainWindow->PenDown(x, y, 1, 1, false);
            GdiFlush();
            QueryPerformanceCounter(&b);
            ms.push_back(Millis(a, b, freq));
        }
        mainWindow->PenUp(cx, cy, 0, false);
        w->buttonDown = 0;
        std::sort(ms.begin(), ms.end());
        std::printf("width %5.0f   median %7.2f ms   p95 %7.2f ms\n", width, ms[ms.size() / 2],
                    ms[ms.size() * 95 / 100]);
    }
    mainWindow->closing = true;
    FreeForms();
    return 0;
}
