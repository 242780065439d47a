#include "program.h"

#include <memory>

#include "app_model.h"
#include "brush_window.h"
#include "canvas_dialogs.h"
#include "colour_window.h"
#include "layer_window.h"
#include "main_window.h"
#include "preferences_dialog.h"
#include "shortcut_help_window.h"
#include "ui/app.h"
#include "ui/single_instance.h"

namespace brisolan {

// A second start looks for this name: it stays as it is.
const wchar_t kInstanceMutexName[] = L"VeryRareString";

namespace {

// The model outlives every form: the windows that observe it or use its brush are
// destroyed before it.
std::unique_ptr<AppModel> model;
std::unique_ptr<MainWindow> mainForm;
std::unique_ptr<BrushWindow> brushForm;
std::unique_ptr<ColourWindow> colourForm;
std::unique_ptr<LayerWindow> layerForm;
std::unique_ptr<ShortcutHelpWindow> helpForm;
std::unique_ptr<ResizeDialog> resizeForm;
std::unique_ptr<NewCanvasDialog> newCanvasForm;
std::unique_ptr<ResolutionDialog> resolutionForm;
std::unique_ptr<PreferencesDialog> preferencesForm;

}  // namespace

bool CreateForms(const std::filesystem::path& commandLineFile) {
    ui::Application& app = ui::Application::Get();
    app.title = L"Brisolan1.1";
    app.settingsPath = kSettingsPath;

    model = std::make_unique<AppModel>();
    appModel = model.get();
    mainForm = std::make_unique<MainWindow>(*model);
    mainForm->commandLineFile = commandLineFile;
    if (!mainForm->Create()) return false;
    // Each later form may use the ones created before it.
    // The tool windows show without taking the activation: the application's first
    // activation belongs to the main window, once every form exists.
    brushForm = std::make_unique<BrushWindow>(*model);
    if (!brushForm->Create()) return false;
    ShowWindow(brushForm->Handle(), SW_SHOWNA);
    colourForm = std::make_unique<ColourWindow>(*model);
    if (!colourForm->Create()) return false;
    ShowWindow(colourForm->Handle(), SW_SHOWNA);
    layerForm = std::make_unique<LayerWindow>(*mainForm, *model);
    if (!layerForm->Create()) return false;
    helpForm = std::make_unique<ShortcutHelpWindow>(*model);
    if (!helpForm->Create()) return false;
    resizeForm = std::make_unique<ResizeDialog>(*mainForm, *model);
    if (!resizeForm->Create()) return false;
    newCanvasForm = std::make_unique<NewCanvasDialog>(*mainForm, *model);
    if (!newCanvasForm->Create()) return false;
    resolutionForm = std::make_unique<ResolutionDialog>(*mainForm, *model);
    if (!resolutionForm->Create()) return false;
    preferencesForm = std::make_unique<PreferencesDialog>(*mainForm, *model);
    if (!preferencesForm->Create()) return false;

    // The tool windows show once the main window is up (shown before it, they would
    // end up beneath it), without taking the activation: the first one is the main
    // window's.
    app.Post([] {
        if (layerWindow && layerWindow->Handle())
            ShowWindow(layerWindow->Handle(), SW_SHOWNOACTIVATE);
    });
    // Should no activation come (a start in the background), the first-activation
    // work still runs once every form exists.
    app.Post([] {
        if (mainWindow) mainWindow->RunFirstActivation();
    });
    return true;
}

void FreeForms() {
    // Newest first, so that no form outlives one it was created after.
    for (ui::Form* f : std::initializer_list<ui::Form*>{preferencesForm.get(), resolutionForm.get(),
                                                        newCanvasForm.get(), resizeForm.get()})
        if (f) f->Destroy();
    preferencesForm.reset();
    resolutionForm.reset();
    newCanvasForm.reset();
    resizeForm.reset();
    if (helpForm) helpForm->Destroy();
    if (layerForm) layerForm->Destroy();
    if (colourForm) colourForm->Destroy();
    if (brushForm) brushForm->Destroy();
    if (mainForm) mainForm->Destroy();
    helpForm.reset();
    layerForm.reset();
    colourForm.reset();
    brushForm.reset();
    mainForm.reset();
    appModel = nullptr;
    model.reset();
}

int ProgramMain(HINSTANCE instance) {
    ui::InstanceMutex mutex(kInstanceMutexName);
    std::wstring file = ui::FirstCommandLineArgument();
    if (mutex.AlreadyRunning()) {
        ui::HandOverToRunningInstance(L"TBsMain", file);  // the main window's class
        return 0;
    }
    ui::Application& app = ui::Application::Get();
    app.Initialize(instance);
    if (!CreateForms(file)) return 1;
    mainWindow->Show();
    app.Run();
    FreeForms();
    return 0;
}

}  // namespace brisolan
