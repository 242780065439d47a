#include "program/program.h"

#include <memory>
#include <utility>
#include <vector>

#include "model/app_model.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "session/chat_window.h"
#include "session/net_session.h"
#include "session/net_window.h"
#include "ui/app.h"
#include "ui/single_instance.h"
#include "windows/brush_window.h"
#include "windows/canvas_dialogs.h"
#include "windows/color_window.h"
#include "windows/layer_window.h"
#include "windows/preferences_dialog.h"
#include "windows/preview_window.h"
#include "windows/select_window.h"
#include "windows/shortcut_help_window.h"
#include "windows/tools_window.h"

namespace brisolan {

// A second start looks for this name: it stays as it is.
const wchar_t kInstanceMutexName[] = L"VeryRareString";

namespace {

// The model outlives every form: the windows that observe it or use its brush are
// destroyed before it.
std::unique_ptr<AppModel> model;
std::unique_ptr<MainWindow> mainForm;
// The forms after the main window, in the order they were created.
std::vector<std::unique_ptr<ui::Form>> forms;

// Makes a form and creates its window; null when that failed (the form is still kept,
// to be freed with the others).
template <typename F, typename... Args>
F* AddForm(Args&&... args) {
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    F* made = form.get();
    forms.push_back(std::move(form));
    return made->Create() ? made : nullptr;
}
ToolsWindow* toolsForm = nullptr;     // the palette: shown after the main window
std::unique_ptr<NetSession> session;  // the shared canvas, between the windows it uses

}  // namespace

bool CreateForms(const std::filesystem::path& commandLineFile) {
    ui::Application& app = ui::Application::Get();
    app.title = L"Brisolan1.1";
    app.settingsPath = kSettingsPath;

    model = std::make_unique<AppModel>();
    mainForm = std::make_unique<MainWindow>(*model);
    mainForm->commandLineFile = commandLineFile;
    if (!mainForm->Create()) return false;
    // Each later form may use the ones created before it. The tool windows show
    // without taking the activation: the application's first activation belongs to
    // the main window, once every form exists.
    BrushWindow* brush = AddForm<BrushWindow>(*model, mainForm->documents, mainForm->windows);
    if (!brush) return false;
    ShowWindow(brush->Handle(), SW_SHOWNA);
    ColorWindow* color = AddForm<ColorWindow>(*model, mainForm->documents, mainForm->windows);
    if (!color) return false;
    ShowWindow(color->Handle(), SW_SHOWNA);
    if (!AddForm<LayerWindow>(mainForm->parts, *model)) return false;
    PreviewWindow* preview = AddForm<PreviewWindow>(mainForm->parts, *model);
    if (!preview) return false;
    ShowWindow(preview->Handle(), SW_SHOWNOACTIVATE);
    if (!AddForm<ShortcutHelpWindow>(*model, mainForm->windows)) return false;
    toolsForm = AddForm<ToolsWindow>(mainForm->parts);
    if (!toolsForm) return false;
    if (!AddForm<ResizeDialog>(mainForm->parts, *model)) return false;
    if (!AddForm<NewCanvasDialog>(mainForm->parts, *model)) return false;
    if (!AddForm<ResolutionDialog>(mainForm->parts, *model)) return false;
    if (!AddForm<PreferencesDialog>(mainForm->parts, *model)) return false;
    ChatWindow* chat = AddForm<ChatWindow>(*model, mainForm->windows);
    if (!chat) return false;
    NetWindow* net = AddForm<NetWindow>(*model, mainForm->windows, mainForm->settingsKey);
    if (!net) return false;
    session = std::make_unique<NetSession>(mainForm->parts, *net, *chat);
    // The last form; it stays hidden.
    if (!AddForm<SelectWindow>(mainForm->parts)) return false;

    // The layer window shows once the main window is up (shown before it, it would end
    // up beneath it), without taking the activation: the first one is the main
    // window's.
    app.Post([] {
        if (!mainForm) return;
        if (ui::Form* layers = mainForm->windows.Window(ToolRole::Layer);
            layers && layers->Handle())
            ShowWindow(layers->Handle(), SW_SHOWNOACTIVATE);
    });
    // Should no activation come (a start in the background), the first-activation
    // work still runs once every form exists.
    app.Post([] {
        if (mainForm) mainForm->RunFirstActivation();
    });
    return true;
}

MainWindow* TheMainWindow() {
    return mainForm.get();
}

void FreeForms() {
    // Newest first, so that no form outlives one it was created after.
    session.reset();
    for (auto f = forms.rbegin(); f != forms.rend(); ++f) (*f)->Destroy();
    if (mainForm) mainForm->Destroy();
    toolsForm = nullptr;
    while (!forms.empty()) forms.pop_back();
    mainForm.reset();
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
    mainForm->Show();
    // The palette goes above the main window, without taking its activation.
    if (toolsForm) ShowWindow(toolsForm->Handle(), SW_SHOWNA);
    app.Run();
    FreeForms();
    return 0;
}

}  // namespace brisolan
