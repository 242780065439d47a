// What the painting program's commands cost beside the core operations they run, on a
// 5000 x 5000 canvas of 24 layers: Save as .wpb, .bmp and .jpg through the menu command
// (file dialog and message boxes answered in-process) against the core writers; a flip
// and a quarter turn through the command against the canvas edits; the copy of the
// whole picture to the clipboard. Run by hand under Wine, on an X display:
//   scripts/wine-run build/win/bench/wine/commands_bench.exe
// Prints min and median milliseconds of a few runs of each.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "commands.h"
#include "drawing_window.h"
#include "image_files.h"
#include "main_window.h"
#include "program.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/seams.h"

namespace {

using namespace brisolan;

constexpr int32_t kSide = 5000;
constexpr int kLayers = 24;
constexpr int kRuns = 3;

double Millis(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER freq) {
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(freq.QuadPart);
}

void Report(const char* name, const std::function<void()>& run) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QueryPerformanceCounter(&a);
        run();
        QueryPerformanceCounter(&b);
        ms.push_back(Millis(a, b, freq));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-30s min %9.1f ms   median %9.1f ms\n", name, ms.front(), ms[ms.size() / 2]);
    std::fflush(stdout);
}

}  // namespace

int main() {
    ui::Application& app = ui::Application::Get();
    app.Initialize(GetModuleHandleW(nullptr));
    const std::wstring root = L"Software\\BrisolanBench\\commands-" + std::to_wstring(GetCurrentProcessId());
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
    mainWindow->Show();
    for (int i = 0; i < 200 && mainWindow->firstActivation; ++i) {
        app.ProcessMessages();
        Sleep(5);
    }
    DrawingWindow* window = mainWindow->CreateDrawWindow();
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
        mainWindow->menuBar.RunOpeningHandler(id);
        mainWindow->menuBar.HandleCommand(id);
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
    Report("flip vertical (command)", [&] { command(cmFlipVertical); });
    Report("flip vertical (core)", [&] {
        canvas.FlipPaperVertical();
        canvas.ClearAllUndo();
        canvas.GetPaper().ComposeAll();
    });
    Report("rotate right (command)", [&] { command(cmRotateRight); });
    Report("rotate right (core)", [&] {
        canvas.RotatePaperRight();
        canvas.ClearAllUndo();
        canvas.GetPaper().ComposeAll();
    });
    Report("copy to the clipboard", [&] { command(cmCopyView); });
    Report("compose all (core)", [&] { canvas.GetPaper().ComposeAll(); });

    ui::SetMessageBoxResponder([](const ui::MessageBoxCall&) { return IDYES; });
    mainWindow->Close();
    app.ProcessMessages();
    FreeForms();
    ui::DeleteRegistryTree(root);
    RemoveDirectoryW(folder.c_str());
    return 0;
}
