#include "program.h"

#include <memory>

#include "app_model.h"
#include "main_window.h"
#include "preview_window.h"
#include "select_window.h"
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
std::unique_ptr<ShortcutHelpWindow> helpForm;
std::unique_ptr<PreviewWindow> previewForm;
std::unique_ptr<SelectWindow> selectForm;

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
    previewForm = std::make_unique<PreviewWindow>(*mainForm, *model);
    if (!previewForm->Create()) return false;
    // Shown without taking the activation: the first activation's work waits for
    // every form.
    ShowWindow(previewForm->Handle(), SW_SHOWNOACTIVATE);
    helpForm = std::make_unique<ShortcutHelpWindow>(*model);
    if (!helpForm->Create()) return false;
    // The last form; it stays hidden.
    selectForm = std::make_unique<SelectWindow>(*mainForm);
    if (!selectForm->Create()) return false;

    // Should no activation come (a start in the background), the first-activation
    // work still runs once every form exists.
    app.Post([] {
        if (mainWindow) mainWindow->RunFirstActivation();
    });
    return true;
}

void FreeForms() {
    // Newest first, so that no form outlives one it was created after.
    if (selectForm) selectForm->Destroy();
    if (helpForm) helpForm->Destroy();
    if (previewForm) previewForm->Destroy();
    if (mainForm) mainForm->Destroy();
    selectForm.reset();
    helpForm.reset();
    previewForm.reset();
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
