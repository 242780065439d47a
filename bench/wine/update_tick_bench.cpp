// The painting program's update tick on real windows: what a timer pass with nothing to
// do costs (target: under 0.2 ms), and an imported stroke file played unpaced through
// the message loop as the program runs it (steps a second), with the time of the
// steps' event application alone beside it. Run by hand under Wine, on an X display:
//   scripts/wine-run build/win/bench/wine/update_tick_bench.exe
// The registry root and the program folder are scratch places of this run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "brushes/brush.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "program/main_window.h"
#include "program/program.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/system_services.h"

using namespace brisolan;

namespace {

double Now(LARGE_INTEGER freq) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(freq.QuadPart);
}

// 40 strokes of 500 points on an 800 x 600 paper, as tests/e2e/viewer_wpe.py writes them.
std::vector<uint8_t> StrokeFile(int& steps) {
    Canvas source;
    source.NewPaper(800, 600);
    steps = 1;
    for (int k = 0; k < 40; ++k) {
        Brush brush;
        brush.SetColor(uint32_t((k * 40) % 256) << 16 | 60 << 8 | uint32_t(200 - (k * 20) % 200));
        brush.SetWidth(16);
        brush.SetMinSize(20);
        brush.SetPressureSize(true);
        source.BeginStroke(brush, 20.0f + float((k * 11) % 760), 20.0f + float((k * 37) % 560),
                           0.5f);
        for (int i = 1; i <= 500; ++i)
            source.StrokePoint(20.0f + float((i * 3 + k * 11) % 760),
                               20.0f + float((k * 37 + (i * 5) / 7) % 560),
                               float(512 + (i * 13) % 512) / 1024.0f);
        source.EndStroke();
        steps += 501;
    }
    ++steps;
    const ByteBuffer& data = source.Recording().Buffer();
    std::vector<uint8_t> bytes(data.Memory(), data.Memory() + data.WritePos());
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    return bytes;
}

}  // namespace

int main() {
    ui::Application& app = ui::Application::Get();
    app.Initialize(GetModuleHandleW(nullptr));
    const std::wstring root =
        L"Software\\BrisolanBench\\tick-" + std::to_wstring(GetCurrentProcessId());
    ui::SetRegistryRoot(root);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path folder =
        std::filesystem::path(temp) / (L"brisolan-tick-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    ui::SetProgramFolder(folder.wstring() + L"\\");
    ui::SetMessageBoxResponder([](const ui::MessageBoxCall&) { return IDYES; });
    if (!CreateForms({})) return 1;
    TheMainWindow()->Show();
    app.ProcessMessages();
    TheMainWindow()->RunFirstActivation();
    app.ProcessMessages();

    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);

    // A pass with nothing to do: one drawing window, no input, no playback.
    DrawingWindow* plain = TheMainWindow()->documents.Open();
    plain->GetCanvas()->NewPaper(640, 480);
    plain->PaperSized();
    plain->RecomposeAndRefresh();
    app.ProcessMessages();
    TheMainWindow()->tick.Run();
    std::vector<double> passes;
    for (int i = 0; i < 2000; ++i) {
        const double a = Now(freq);
        TheMainWindow()->tick.Run();
        passes.push_back(Now(freq) - a);
    }
    std::sort(passes.begin(), passes.end());
    std::printf("timer pass, nothing to do: median %.4f ms, 99th percentile %.4f ms\n",
                passes[passes.size() / 2], passes[passes.size() * 99 / 100]);

    // Unpaced playback through the message loop.
    int steps = 0;
    const std::vector<uint8_t> file = StrokeFile(steps);
    const auto path = folder / L"strokes.wpe";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    // Twice, timing the second: the first pays for the process's first large allocations.
    // Without the preview image (the events alone, as the core's replay benchmark) and
    // with it kept up to date, as the program keeps it.
    for (const bool preview : {false, true}) {
        for (int round = 0; round < 2; ++round) {
            Canvas alone;
            alone.StartPlayback(path, 1.0f);
            alone.SetPreviewOff(preview ? 0 : 1);
            if (preview) alone.GetPaper().PreviewImage().SetSize(200, 150);
            const double a = Now(freq);
            while (!alone.PlayStep().ended) {
            }
            const double ms = Now(freq) - a;
            if (round == 0) continue;
            std::printf("event application alone%s: %d steps in %.0f ms = %.0f steps/s\n",
                        preview ? ", preview image kept" : "", steps, ms, steps * 1000.0 / ms);
        }
    }

    DrawingWindow* w = TheMainWindow()->files.ImportEventFile(path, 1.0f);
    if (!w) return 1;
    const double a = Now(freq);
    while (w->playing) app.HandleMessage(false);
    const double ms = Now(freq) - a;
    std::printf("unpaced playback in the program: %d steps in %.0f ms = %.0f steps/s\n", steps, ms,
                steps * 1000.0 / ms);

    // The same passes called one after another, without the loop's message handling.
    DrawingWindow* direct = TheMainWindow()->files.ImportEventFile(path, 1.0f);
    if (!direct) return 1;
    const double b = Now(freq);
    while (direct->playing) TheMainWindow()->tick.Run();
    const double msDirect = Now(freq) - b;
    std::printf("the same, passes without the message loop: %.0f ms = %.0f steps/s\n", msDirect,
                steps * 1000.0 / msDirect);

    ui::SetMessageBoxResponder([](const ui::MessageBoxCall&) { return IDYES; });
    TheMainWindow()->Close();
    app.ProcessMessages();
    FreeForms();
    ui::DeleteRegistryTree(root);
    std::filesystem::remove_all(folder);
    return 0;
}
