// What the painting program's commands cost beside the core operations they run, on a
// 5000 x 5000 canvas of 24 layers, each with a 1000 x 1000 square painted (4 % of it):
// Save as .wpb, .bmp and .jpg through the menu command (file dialog and message boxes
// answered in-process) against the core writers; the copy of the whole picture to the
// clipboard; and the paper's filters and turns through the menu (flip, mirror, half
// turn, negative, quarter turns right and left), each run alternately with its anchor,
// a copy of every painted tile's bytes of all 24 layers (what any of them must read).
// Target: each filter and turn under 0.3 s. The negative makes every tile of every
// layer (2.4 GB): its anchor is then every tile copied. Run by hand under Wine, on an X display:
//   scripts/wine-run build/win/bench/wine/commands_bench.exe
// Prints min and median milliseconds of a few runs of each, wall clock and the CPU time
// of the whole process (all its threads).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "commands/commands.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "files/image_files.h"
#include "layers/layer_stack.h"
#include "program/main_window.h"
#include "program/program.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/system_services.h"

namespace {

using namespace brisolan;

constexpr int32_t kSide = 5000;
constexpr int kLayers = 24;
constexpr int kRuns = 3;

double Millis(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
}

// User and kernel time of the process so far, all threads, in milliseconds.
double CpuMillis() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ms = [](FILETIME t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

struct Times {
    std::vector<double> wall, cpu;
    void Run(const std::function<void()>& run) {
        LARGE_INTEGER freq, a, b;
        QueryPerformanceFrequency(&freq);
        const double c0 = CpuMillis();
        QueryPerformanceCounter(&a);
        run();
        QueryPerformanceCounter(&b);
        cpu.push_back(CpuMillis() - c0);
        wall.push_back(Millis(a, b, freq));
    }
    void Print(const std::string& name) {
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf("%-34s wall min %8.1f median %8.1f ms   cpu min %8.1f median %8.1f ms\n",
                    name.c_str(), wall.front(), wall[wall.size() / 2], cpu.front(),
                    cpu[cpu.size() / 2]);
        std::fflush(stdout);
    }
};

void Report(const char* name, const std::function<void()>& run) {
    Times t;
    for (int i = 0; i < kRuns; ++i) t.Run(run);
    t.Print(name);
}

// The figure and its anchor run alternately, so that both meet the same machine.
void ReportBeside(const std::string& name, const std::function<void()>& run,
                  const std::string& anchorName, const std::function<void()>& anchor, int runs) {
    Times figure, base;
    for (int i = 0; i < runs; ++i) {
        base.Run(anchor);
        figure.Run(run);
    }
    figure.Print(name);
    base.Print(anchorName);
}

}  // namespace

int main() {
    ui::Application& app = ui::Application::Get();
    app.Initialize(GetModuleHandleW(nullptr));
    const std::wstring root =
        L"Software\\BrisolanBench\\commands-" + std::to_wstring(GetCurrentProcessId());
    ui::SetRegistryRoot(root);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"brisolan-commands-bench\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    ui::SetProgramFolder(folder);
    ui::SetMessageBoxResponder([](const ui::MessageBoxCall&) { return IDYES; });
    std::wstring chosen;
    ui::SetFileDialogResponder([&chosen](const ui::FileDialogRequest&, std::wstring& out) {
        out = chosen;
        return true;
    });

    if (!CreateForms({})) return 1;
    TheMainWindow()->Show();
    for (int i = 0; i < 200 && TheMainWindow()->firstActivation; ++i) {
        app.ProcessMessages();
        Sleep(5);
    }
    DrawingWindow* window = TheMainWindow()->documents.Open();
    Canvas& canvas = *window->GetCanvas();
    canvas.NewPaper(kSide, kSide);
    window->PaperSized();
    for (int k = 1; k < kLayers; ++k) canvas.NewLayer(0);
    for (int k = 0; k < kLayers; ++k)
        canvas.FillRect(k, (k * 173) % 4000, (k * 311) % 4000, 1000, 1000,
                        0x00102030u * static_cast<uint32_t>(k + 1));
    window->RecomposeAndRefresh();
    app.ProcessMessages();

    auto command = [](UINT id) {
        TheMainWindow()->menuBar.RunOpeningHandler(id);
        TheMainWindow()->menuBar.HandleCommand(id);
    };
    const Surface& composite = canvas.GetPaper().Composite();
    for (const wchar_t* ext : {L"wpb", L"bmp", L"jpg"}) {
        const std::wstring viaCommand = folder + L"command." + ext;
        const std::wstring viaCore = folder + L"core." + ext;
        const std::string name(ext, ext + 3);
        Report(("save as ." + name + " (command)").c_str(), [&] {
            chosen = viaCommand;
            command(cmSaveFileAs);
        });
        Report(("save as ." + name + " (core)").c_str(), [&] {
            if (name == "wpb")
                canvas.SaveToFile(viaCore);
            else if (name == "bmp")
                SaveToBMP(composite, viaCore);
            else
                SaveToJPEG(composite, viaCore, 80);
        });
        DeleteFileW(viaCommand.c_str());
        DeleteFileW(viaCore.c_str());
    }
    // The anchor: every painted tile's bytes copied once.
    std::vector<uint32_t> scratch(size_t{TileSize} * TileSize);
    const auto copyPaintedTiles = [&] {
        const LayerStack& layers = *canvas.GetPaper().Layers();
        for (int32_t i = 0; i <= layers.LastIndex(); ++i) {
            const TiledImage& image = layers.GetLayer(i)->Image();
            for (int32_t ty = 0; ty < TileGridSide; ++ty)
                for (int32_t tx = 0; tx < TileGridSide; ++tx)
                    if (const Surface* t = image.GetTile(tx, ty))
                        std::memcpy(scratch.data(), t->Pixels(), scratch.size() * 4);
        }
    };
    const struct {
        const char* name;
        UINT id;
    } filters[] = {{"flip vertical", cmFlipVertical}, {"mirror", cmFlipHorizontal},
                   {"rotate 180", cmRotate180},       {"negative", cmInvertColors},
                   {"rotate right", cmRotateRight},   {"rotate left", cmRotateLeft}};
    // Four runs of each: every filter and turn then leaves the canvas as it found it.
    // The negative makes every tile of every layer (the complement of white is black),
    // and the next one drops them all again: each way is given apart.
    for (const auto& f : filters) {
        if (f.id == cmInvertColors) continue;
        ReportBeside(
            std::string(f.name) + " (command)", [&] { command(f.id); }, "  painted tiles copied",
            copyPaintedTiles, 4);
    }
    Times toDense, toSparse, sparseAnchor, denseAnchor;
    for (int i = 0; i < 2; ++i) {
        sparseAnchor.Run(copyPaintedTiles);
        toDense.Run([&] { command(cmInvertColors); });
        denseAnchor.Run(copyPaintedTiles);
        toSparse.Run([&] { command(cmInvertColors); });
    }
    toDense.Print("negative (command)");
    sparseAnchor.Print("  painted tiles copied");
    toSparse.Print("negative back (command)");
    denseAnchor.Print("  every tile copied");
    // What the negative's share is without the window's upkeep, on all threads and on one.
    for (const int32_t threads : {WorkerThreads(), 1}) {
        const int32_t before = WorkerThreads();
        SetWorkerThreads(threads);
        Times core, back;
        for (int i = 0; i < 2; ++i) {
            core.Run([&] { canvas.NegativePaper(); });
            back.Run([&] { canvas.NegativePaper(); });
        }
        SetWorkerThreads(before);
        core.Print("negative (core, " + std::to_string(threads) + " threads)");
        back.Print("negative back (core, " + std::to_string(threads) + " threads)");
    }
    Report("flip vertical (core)", [&] {
        canvas.FlipPaperVertical();
        canvas.ClearAllUndo();
        canvas.GetPaper().ComposeAll();
    });
    Report("copy to the clipboard", [&] { command(cmCopyView); });
    Report("compose all (core)", [&] { canvas.GetPaper().ComposeAll(); });

    ui::SetMessageBoxResponder([](const ui::MessageBoxCall&) { return IDYES; });
    TheMainWindow()->Close();
    app.ProcessMessages();
    FreeForms();
    ui::DeleteRegistryTree(root);
    RemoveDirectoryW(folder.c_str());
    return 0;
}
