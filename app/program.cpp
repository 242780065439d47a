#include "program.h"

#include <memory>

#include "main_window.h"
#include "shortcut_help_window.h"
#include "ui/app.h"
#include "ui/single_instance.h"
#include "ui/text.h"

namespace brisolan {

const wchar_t kInstanceMutexName[] = L"VeryRareString";

namespace {

std::unique_ptr<MainWindow> mainForm;
std::unique_ptr<ShortcutHelpWindow> helpForm;

}  // namespace

bool CreateForms(const std::string& commandLineFile) {
    ui::Application& app = ui::Application::Get();
    app.title = L"Brisolan1.1";
    app.settingsPath = kSettingsPath;

    mainForm = std::make_unique<MainWindow>();
    mainForm->commandLineFile = commandLineFile;
    if (!mainForm->Create()) return false;
    // Each later form may use the ones created before it.
    helpForm = std::make_unique<ShortcutHelpWindow>();
    if (!helpForm->Create()) return false;

    // Should no activation come (a start in the background), the first-activation
    // work still runs once every form exists.
    app.Post([] {
        if (mainWindow) mainWindow->RunFirstActivation();
    });
    return true;
}

void FreeForms() {
    // Newest first, so that no form outlives one it was created after.
    if (helpForm) helpForm->Destroy();
    if (mainForm) mainForm->Destroy();
    helpForm.reset();
    mainForm.reset();
}

int ProgramMain(HINSTANCE instance) {
    ui::InstanceMutex mutex(kInstanceMutexName);
    std::wstring file = ui::FirstCommandLineArgument();
    if (mutex.AlreadyRunning()) {
        ui::HandOverToRunningInstance(L"TBsMain", file);
        return 0;
    }
    ui::Application& app = ui::Application::Get();
    app.Initialize(instance);
    if (!CreateForms(ui::WideToCp932(file))) return 1;
    mainWindow->Show();
    app.Run();
    FreeForms();
    return 0;
}

}  // namespace brisolan
