// The commands that only show a dialog: the new canvas (File), the canvas size and the
// resolution (Edit), and the preferences (File).
#include "canvas_dialogs.h"
#include "commands.h"
#include "parts.h"
#include "preferences_dialog.h"
#include "tool_windows.h"

namespace brisolan {

void BindDialogCommands(Parts& parts, CommandSet& commands) {
    (void)parts;
    commands.Bind(cmNewCanvas, [] {
        if (toolWindows.newCanvas) toolWindows.newCanvas->Run();
    });
    commands.Bind(cmResizePaper, [] {
        if (toolWindows.resize) toolWindows.resize->Run();
    });
    commands.Bind(cmChangeResolution, [] {
        if (toolWindows.resolution) toolWindows.resolution->Run();
    });
    commands.Bind(cmPreferences, [] {
        if (toolWindows.preferences) toolWindows.preferences->Run();
    });
}

}  // namespace brisolan
