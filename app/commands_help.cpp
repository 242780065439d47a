// The Help menu's commands.
#include "commands.h"
#include "parts.h"
#include "shortcut_help_window.h"
#include "tool_windows.h"

namespace brisolan {

void BindHelpCommands(Parts& parts, CommandSet& commands) {
    ToolWindows* windows = &parts.windows;
    commands.Bind(cmShortcutHelp, [windows] {
        // The entry is read each time the command runs, so the command does nothing until that
        // window exists.
        if (windows->shortcutHelp) windows->shortcutHelp->Show();
    });
}

}  // namespace brisolan
