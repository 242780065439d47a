// The playback items of the View menu.
#include "commands.h"
#include "main_window.h"

namespace brisolan {
namespace {

void TogglePlaybackWait(MainWindow& window) {
    window.eventWait = !window.menuBar.Checked(cmPlaybackWait);
    window.menuBar.SetChecked(cmPlaybackWait, window.eventWait);
}

}  // namespace

void BindPlaybackCommands(MainWindow& window, CommandSet& commands) {
    commands.Bind(cmPlaybackWait, [&window] { TogglePlaybackWait(window); });
}

}  // namespace brisolan
