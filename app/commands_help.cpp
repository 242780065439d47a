// The Help menu's commands.
#include "commands.h"
#include "main_window.h"
#include "shortcut_help_window.h"

namespace brisolan {

void BindHelpCommands(MainWindow&, CommandSet& commands) {
    commands.Bind(cmShortcutHelp, [] {
        if (shortcutHelp) shortcutHelp->Show();
    });
}

}  // namespace brisolan
