// The commands that only show a dialog: the new canvas (File), the canvas size and the
// resolution (Edit), and the preferences (File).
#include "commands/commands.h"
#include "drawing/parts.h"
#include "model/tool_windows.h"
#include "windows/canvas_dialogs.h"
#include "windows/preferences_dialog.h"

namespace brisolan {

void BindDialogCommands(Parts& parts, CommandSet& commands) {
    ToolWindows* windows = &parts.windows;
    commands.Bind(cmNewCanvas, [windows] {
        if (windows->newCanvas) windows->newCanvas->Run();
    });
    commands.Bind(cmResizePaper, [windows] {
        if (windows->resize) windows->resize->Run();
    });
    commands.Bind(cmChangeResolution, [windows] {
        if (windows->resolution) windows->resolution->Run();
    });
    commands.Bind(cmPreferences, [windows] {
        if (windows->preferences) windows->preferences->Run();
    });
}

}  // namespace brisolan
