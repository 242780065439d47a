// What the layer window's list costs: UpdateList of a 24-layer paper, which runs on
// every mouse move over the window: every row and thumbnail drawn into the list surface
// and the surface copied to the real window, here 400 pixels high (the list scrolled to
// its top), then scrolled to the middle. The drop gap and floating row of a reorder
// drag add two blends. Run by hand under Wine, on an X display (Xvfb will do):
//   scripts/wine-run build/win/bench/wine/layer_list_bench.exe
// Prints min and median milliseconds of 200 updates for each case. Target: under 4 ms.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "layers/layer_stack.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "program/program.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/system_services.h"
#include "windows/layer_window.h"

namespace {

using namespace brisolan;

constexpr int kRuns = 200;

double Millis(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
}

template <typename Update>
void Report(const char* name, Update update) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    update();  // warm-up
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QueryPerformanceCounter(&a);
        update();
        GdiFlush();
        QueryPerformanceCounter(&b);
        ms.push_back(Millis(a, b, freq));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s min %6.2f ms   median %6.2f ms\n", name, ms.front(), ms[ms.size() / 2]);
}

}  // namespace

int main() {
    ui::Application& app = ui::Application::Get();
    app.Initialize(GetModuleHandleW(nullptr));
    const std::wstring root = L"Software\\BrisolanBench\\layer-list";
    ui::SetRegistryRoot(root);
    ui::SetMessageBoxResponder([](const ui::MessageBoxCall&) { return IDYES; });
    if (!CreateForms({})) return 1;
    TheMainWindow()->Show();
    auto* layers = static_cast<LayerWindow*>(TheMainWindow()->windows.Window(ToolRole::Layer));
    ShowWindow(layers->Handle(), SW_SHOWNOACTIVATE);
    SetWindowPos(layers->Handle(), nullptr, 0, 0, LayerWindow::kWindowWidth, 480,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    app.ProcessMessages();

    DrawingWindow* window = TheMainWindow()->documents.Open();
    if (!window) return 1;
    Canvas& canvas = *window->GetCanvas();
    canvas.NewPaper(1000, 800);
    window->PaperSized();
    Brush brush;
    for (int i = 0; i < 24; ++i) {
        if (i > 0) canvas.NewLayer(static_cast<uint8_t>(i % 3));
        brush.SetLayerIndex(i);
        canvas.Line(brush, i * 40, 0, 1000 - i * 40, 799);
    }
    app.ProcessMessages();
    const Paper* paper = window->GetPaper();
    std::printf("list %d pixels high, %d layers\n", layers->VisibleHeight(),
                paper->Layers()->LastIndex() + 1);

    Report("UpdateList, 24 layers, top", [&] { layers->UpdateList(paper); });
    // The share of the copy to the window: the grey list filled and copied.
    Report("ClearList (fill and copy only)", [&] { layers->ClearList(); });
    layers->scrollBar.SetPosition(600);
    Report("UpdateList, 24 layers, middle", [&] { layers->UpdateList(paper); });
    layers->scrollBar.SetPosition(0);
    // A reorder drag of the top row over the fourth: mouse moves with the gap open.
    const HWND list = layers->Handle();
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 25));
    int y = 160;
    Report("mouse move during a reorder drag", [&] {
        y = y == 160 ? 170 : 160;
        SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, y));
    });
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(60, 2000));

    FreeForms();
    ui::DeleteRegistryTree(root);
    return 0;
}
