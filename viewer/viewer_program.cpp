/*
 * Starts the viewer. A named mutex allows one running instance, and a second start hands its first
 * command-line argument to the running window class and exits. Otherwise the playback window is
 * created, then the control panel with the file, and both are shown. The application loop runs
 * until it returns, and then the windows are freed.
 */
#include "viewer_program.h"

#include <memory>

#include "control_panel.h"
#include "playback_window.h"
#include "ui/app.h"
#include "ui/single_instance.h"

namespace brisolan::viewer {

const wchar_t kViewerMutexName[] = L"BrisolanViewer";

namespace {

// Own both windows for the program's life.
std::unique_ptr<PlaybackWindow> playbackForm;
std::unique_ptr<ControlPanel> panelForm;

}  // namespace

bool CreateForms(const std::wstring& commandLineFile) {
    ui::Application& app = ui::Application::Get();
    app.title = kViewerTitle;
    playbackForm = std::make_unique<PlaybackWindow>();
    if (!playbackForm->Create()) return false;
    panelForm = std::make_unique<ControlPanel>();
    panelForm->commandLineFile = commandLineFile;
    if (!panelForm->Create()) return false;
    // Without a window manager the panel may never be activated: its first-activation
    // work (the timers, the command-line file) then runs once both windows exist.
    app.Post([] {
        // Runs only if the panel still has a window when the posted task runs.
        if (controlPanel && controlPanel->Handle()) controlPanel->RunFirstActivation();
    });
    return true;
}

void ShowForms() {
    if (playbackForm) playbackForm->Show();
    if (panelForm) panelForm->Show();
}

void FreeForms() {
    // The panel is destroyed before the playback window.
    if (panelForm) panelForm->Destroy();
    if (playbackForm) playbackForm->Destroy();
    panelForm.reset();
    playbackForm.reset();
}

int ViewerMain(HINSTANCE instance) {
    ui::InstanceMutex mutex(kViewerMutexName);
    const std::wstring file = ui::FirstCommandLineArgument();
    if (mutex.AlreadyRunning()) {
        // No windows are created here, and the second instance ends with 0.
        ui::HandOverToRunningInstance(kViewerClass, file);
        return 0;
    }
    ui::Application& app = ui::Application::Get();
    app.Initialize(instance);
    // Ends with 1 when either window cannot be created.
    if (!CreateForms(file)) return 1;
    ShowForms();
    app.Run();
    FreeForms();
    return 0;
}

}  // namespace brisolan::viewer
