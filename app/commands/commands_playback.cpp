// The playback items of the View menu.
#include "commands/commands.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "drawing/update_tick.h"

namespace brisolan {
namespace {

void TogglePlaybackWait(Parts& parts) {
    parts.tick.eventWait = !parts.menuBar.Checked(cmPlaybackWait);
    parts.menuBar.SetChecked(cmPlaybackWait, parts.tick.eventWait);
}

// Stop is offered only while the active window plays back.
void ViewMenuOpening(Parts& parts) {
    DrawingWindow* active = parts.documents.Active();
    parts.menuBar.SetEnabled(cmStopPlayback, active && active->playing);
}

// The playback stops at the end of the record being played (a stroke is played whole).
void StopPlayback(Parts& parts) {
    DrawingWindow* active = parts.documents.Active();
    if (active && active->playing) active->stopRequested = 1;
}

}  // namespace

void BindPlaybackCommands(Parts& parts, CommandSet& commands) {
    commands.Bind(cmViewMenu, [&parts] { ViewMenuOpening(parts); });
    commands.Bind(cmPlaybackWait, [&parts] { TogglePlaybackWait(parts); });
    commands.Bind(cmStopPlayback, [&parts] { StopPlayback(parts); });
}

}  // namespace brisolan
