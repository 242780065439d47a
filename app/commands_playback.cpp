// The playback items of the View menu.
#include "commands.h"
#include "drawing_window.h"
#include "main_window.h"

namespace brisolan {
namespace {

void TogglePlaybackWait(MainWindow& window) {
    window.tick.eventWait = !window.menuBar.Checked(cmPlaybackWait);
    window.menuBar.SetChecked(cmPlaybackWait, window.tick.eventWait);
}

// Stop is offered only while the active window plays back.
void ViewMenuOpening(MainWindow& window) {
    DrawingWindow* active = window.documents.Active();
    window.menuBar.SetEnabled(cmStopPlayback, active && active->playing);
}

// The playback stops at the end of the record being played (a stroke is played whole).
void StopPlayback(MainWindow& window) {
    DrawingWindow* active = window.documents.Active();
    if (active && active->playing) active->stopRequested = 1;
}

}  // namespace

void BindPlaybackCommands(MainWindow& window, CommandSet& commands) {
    commands.Bind(cmViewMenu, [&window] { ViewMenuOpening(window); });
    commands.Bind(cmPlaybackWait, [&window] { TogglePlaybackWait(window); });
    commands.Bind(cmStopPlayback, [&window] { StopPlayback(window); });
}

}  // namespace brisolan
