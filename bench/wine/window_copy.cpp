// What a drawing window's repaint costs on a real window: the paper painted through
// ui::WindowPaintTarget (SetDIBitsToDevice / StretchDIBits into the window's device
// context) on a 1280 x 1000 client, beside the same painting into memory that
// bench/window_paint_bench.cpp measures natively. Run by hand under Wine, on an X
// display (Xvfb will do):
//   scripts/wine-run build/win/bench/wine/window_copy_bench.exe
// Prints min and median milliseconds of 30 repaints for each case.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../centered_view.h"
#include "document/paper.h"
#include "ui/window_paint_target.h"
#include "view/view.h"
#include "view/view_layout.h"

namespace {

using namespace brisolan;

constexpr int32_t kClientW = 1280, kClientH = 1000;
constexpr int kRuns = 30;

double Millis(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
}

template <typename Paint>
void Report(const char* name, Paint paint) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    paint();  // warm-up: surfaces sized, caches filled
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QueryPerformanceCounter(&a);
        paint();
        GdiFlush();
        QueryPerformanceCounter(&b);
        ms.push_back(Millis(a, b, freq));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s min %7.2f ms   median %7.2f ms\n", name, ms.front(), ms[ms.size() / 2]);
}

}  // namespace

int main() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BrisolanWindowCopyBench";
    RegisterClassW(&wc);
    RECT r = {0, 0, kClientW, kClientH};
    AdjustWindowRect(&r, WS_POPUP, FALSE);
    HWND wnd =
        CreateWindowW(wc.lpszClassName, L"window copy", WS_POPUP | WS_VISIBLE, 0, 0,
                      r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (!wnd) return 1;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

    ui::WindowPaintTarget window(wnd);
    MemoryPaintTarget memory(kClientW, kClientH);
    for (int32_t side : {1000, 5000}) {
        Paper paper;
        if (!paper.NewPaper("NONAME", side, side)) return 1;
        paper.ComposeAll();
        struct Case {
            const char* label;
            int32_t zoom;
            float angle;
        };
        const Case cases[] = {
            {"25 %", -2, 0}, {"100 %", 0, 0}, {"800 %", 6, 0}, {"rotated", 0, 0.5f}};
        for (const Case& c : cases) {
            char name[64];
            std::snprintf(name, sizeof name, "%d^2 view %s, window", side, c.label);
            Report(name, [&] {
                CenterView(paper, kClientW, kClientH, c.zoom, c.angle);
                paper.PaintWindow(&window);
            });
            std::snprintf(name, sizeof name, "%d^2 view %s, memory", side, c.label);
            Report(name, [&] {
                CenterView(paper, kClientW, kClientH, c.zoom, c.angle);
                paper.PaintWindow(&memory);
                memory.copies.clear();
            });
        }
        if (side == 5000) {
            CenterView(paper, kClientW, kClientH, 0, 0);
            for (int32_t rect : {64, 512}) {
                char name[64];
                std::snprintf(name, sizeof name, "5000^2 rect %d^2 at 100 %%, window", rect);
                Report(name, [&] { paper.PaintRect(&window, 2500, 2500, rect, rect); });
            }
        }
    }
    DestroyWindow(wnd);
    return 0;
}
