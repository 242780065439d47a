#include "program.h"

#include <memory>

#include "app_model.h"
#include "chat_window.h"
#include "main_window.h"
#include "net_session.h"
#include "net_window.h"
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
std::unique_ptr<ChatWindow> chatForm;
std::unique_ptr<NetWindow> netForm;
std::unique_ptr<NetSession> session;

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
    helpForm = std::make_unique<ShortcutHelpWindow>(*model);
    if (!helpForm->Create()) return false;
    chatForm = std::make_unique<ChatWindow>(*model);
    if (!chatForm->Create()) return false;
    netForm = std::make_unique<NetWindow>(*model);
    if (!netForm->Create()) return false;
    session = std::make_unique<NetSession>(*mainForm, *netForm, *chatForm);

    // Should no activation come (a start in the background), the first-activation
    // work still runs once every form exists.
    app.Post([] {
        if (mainWindow) mainWindow->RunFirstActivation();
    });
    return true;
}

void FreeForms() {
    // Newest first, so that no form outlives one it was created after.
    session.reset();
    if (netForm) netForm->Destroy();
    if (chatForm) chatForm->Destroy();
    if (helpForm) helpForm->Destroy();
    if (mainForm) mainForm->Destroy();
    netForm.reset();
    chatForm.reset();
    helpForm.reset();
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
