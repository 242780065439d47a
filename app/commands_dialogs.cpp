// The commands that only show a dialog: the new canvas (File), the canvas size and the
// resolution (Edit), and the preferences (File).
#include "canvas_dialogs.h"
#include "commands.h"
#include "parts.h"
#include "preferences_dialog.h"

namespace brisolan {

void BindDialogCommands(Parts& parts, CommandSet& commands) {
    (void)parts;
    commands.Bind(cmNewCanvas, [] {
        if (newCanvasDialog) newCanvasDialog->Run();
    });
    commands.Bind(cmResizePaper, [] {
        if (resizeDialog) resizeDialog->Run();
    });
    commands.Bind(cmChangeResolution, [] {
        if (resolutionDialog) resolutionDialog->Run();
    });
    commands.Bind(cmPreferences, [] {
        if (preferencesDialog) preferencesDialog->Run();
    });
}

}  // namespace brisolan
