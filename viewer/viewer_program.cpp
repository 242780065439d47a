#include "viewer_program.h"

#include <memory>

#include "ui/app.h"
#include "ui/single_instance.h"
#include "viewer.h"
#include "viewer_menu.h"

namespace brisolan::viewer {

const wchar_t kViewerMutexName[] = L"BrisolanViewer";

namespace {

std::unique_ptr<TForm1> playbackForm;
std::unique_ptr<TForm2> panelForm;

}  // namespace

bool CreateForms(const std::wstring& CommandLineFile) {
    ui::Application& app = ui::Application::Get();
    app.Title = kViewerTitle;
    playbackForm = std::make_unique<TForm1>();
    if (!playbackForm->Create()) return false;
    panelForm = std::make_unique<TForm2>();
    panelForm->CommandLineFile = CommandLineFile;
    if (!panelForm->Create()) return false;
    // Without a window manager the panel may never be activated: its first-activation
    // work (the timers, the command-line file) then runs once both windows exist.
    app.Post([] {
        if (Form2 && Form2->Handle()) Form2->RunFirstActivation();
    });
    return true;
}

void ShowForms() {
    if (playbackForm) playbackForm->Show();
    if (panelForm) panelForm->Show();
}

void FreeForms() {
    if (panelForm) panelForm->Destroy();
    if (playbackForm) playbackForm->Destroy();
    panelForm.reset();
    playbackForm.reset();
}

int ViewerMain(HINSTANCE Instance) {
    ui::InstanceMutex mutex(kViewerMutexName);
    const std::wstring file = ui::FirstCommandLineArgument();
    if (mutex.AlreadyRunning()) {
        ui::HandOverToRunningInstance(kViewerClass, file);
        return 0;
    }
    ui::Application& app = ui::Application::Get();
    app.Initialize(Instance);
    if (!CreateForms(file)) return 1;
    ShowForms();
    app.Run();
    FreeForms();
    return 0;
}

}  // namespace brisolan::viewer
