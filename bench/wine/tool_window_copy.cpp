// What the brush window's redraw costs on a real window: the 200 x 128 panel rebuilt
// into a display surface and copied to a window of that client size, and the same
// rebuild alone (bench/tool_panel_bench.cpp measures the rebuild natively). Target:
// rebuild and copy under 2 ms. Run by hand under Wine, on an X display:
//   scripts/wine-run build/win/bench/wine/tool_window_copy_bench.exe
// Prints min and median milliseconds of 200 redraws for each case.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "panels/brush_panel.h"
#include "ui/display_surface.h"

namespace {

using namespace brisolan;

constexpr int kRuns = 200;

template <typename Paint>
void Report(const char* name, Paint paint) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    paint();
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QueryPerformanceCounter(&a);
        paint();
        GdiFlush();
        QueryPerformanceCounter(&b);
        ms.push_back(double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-30s min %6.3f ms   median %6.3f ms\n", name, ms.front(), ms[ms.size() / 2]);
}

}  // namespace

int main() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BrisolanToolWindowCopyBench";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowW(wc.lpszClassName, L"tool window copy", WS_POPUP | WS_VISIBLE, 0, 0,
                             kPanelWidth, kPanelHeight, nullptr, nullptr, wc.hInstance, nullptr);
    if (!wnd) return 1;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

    BrushPanel panel;
    ui::DisplaySurface surface;
    Brush brush;
    brush.SetKind(bkWatercolor);
    brush.SetWidth(60);
    float gamma = 1.0f;
    PanelState state;
    Report("panel rebuild", [&] { panel.Compose(surface, brush, state); });
    Report("panel rebuild and copy", [&] {
        panel.Compose(surface, brush, state);
        surface.DrawToWindow(wnd, 0, 0, false);
    });
    Report("rebuild (new curve) and copy", [&] {
        gamma = gamma > 5.0f ? 0.5f : gamma + 0.01f;
        brush.SetGamma(gamma);
        panel.Compose(surface, brush, state);
        surface.DrawToWindow(wnd, 0, 0, false);
    });
    DestroyWindow(wnd);
    return 0;
}
