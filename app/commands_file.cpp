// The File menu's commands.
#include "commands.h"
#include "main_window.h"

namespace brisolan {

void BindFileCommands(MainWindow& window, CommandSet& commands) {
    // Asks the main window to close, as its system menu would (it confirms first).
    commands.Bind(cmExit, [&window] { window.Close(); });
}

}  // namespace brisolan
