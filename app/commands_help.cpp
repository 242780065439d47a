// The Help menu's commands.
#include "commands.h"
#include "parts.h"
#include "shortcut_help_window.h"
#include "tool_windows.h"

namespace brisolan {

void BindHelpCommands(Parts&, CommandSet& commands) {
    commands.Bind(cmShortcutHelp, [] {
        if (toolWindows.shortcutHelp) toolWindows.shortcutHelp->Show();
    });
}

}  // namespace brisolan
