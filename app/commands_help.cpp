// The Help menu's commands.
#include "commands.h"
#include "parts.h"
#include "shortcut_help_window.h"

namespace brisolan {

void BindHelpCommands(Parts&, CommandSet& commands) {
    commands.Bind(cmShortcutHelp, [] {
        if (shortcutHelp) shortcutHelp->Show();
    });
}

}  // namespace brisolan
