// The File menu's commands.
#include "commands/commands.h"
#include "drawing/parts.h"

namespace brisolan {

void BindFileCommands(Parts& parts, CommandSet& commands) {
    // Asks the main window to close, as its system menu would (it confirms first).
    commands.Bind(cmExit, [&parts] { parts.frame.Close(); });
}

}  // namespace brisolan
