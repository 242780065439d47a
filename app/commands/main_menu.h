// The main menu built from the command table (commands.h): its menus and items in
// order, with separators and shortcuts, the captions in a language, and the items
// enabled by a flag of theirs.
#pragma once

#include "commands/commands.h"
#include "ui/menu.h"

namespace brisolan {

// Adds the menus and items to an empty bar; each takes its handler from commands
// (a menu its opening handler). Captions are in the given language.
void BuildMainMenu(ui::MenuBar& bar, const CommandSet& commands, int language);
// Sets every caption of the bar in a language.
void SetMainMenuCaptions(ui::MenuBar& bar, int language);
// Every item whose row has the flag enabled or disabled.
void EnableCommands(ui::MenuBar& bar, unsigned flag, bool enabled);
// The items that act on a drawing window are enabled exactly when one exists.
void EnableDocumentCommands(ui::MenuBar& bar, bool anyDocument);
// The caption of a main-menu entry in a language (anything but 0 is English); null
// for an id without a row.
const wchar_t* MenuCaption(UINT id, int language);

}  // namespace brisolan
