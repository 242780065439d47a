// The Help menu's commands.
#include "commands/commands.h"
#include "drawing/parts.h"
#include "model/tool_windows.h"
#include "windows/shortcut_help_window.h"

namespace brisolan {

// The bound lambda keeps a pointer into parts, so parts must still exist whenever the command
// runs.
void BindHelpCommands(Parts& parts, CommandSet& commands) {
    ToolWindows* windows = &parts.windows;
    commands.Bind(cmShortcutHelp, [windows] {
        // The help window may be absent; then the command does nothing.
        if (windows->shortcutHelp) windows->shortcutHelp->Show();
    });
}

}  // namespace brisolan
