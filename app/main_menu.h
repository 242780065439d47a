// The main menu's layout: its menus and items in order, with separators and
// shortcuts, the captions in a language, and the items that need a drawing window.
#pragma once

#include "commands.h"
#include "ui/menu.h"

namespace brisolan {

// Adds the menus and items to an empty bar; each takes its handler from commands
// (a menu its opening handler). Captions are in the given language.
void BuildMainMenu(ui::MenuBar& bar, const CommandSet& commands, int language);
// Sets every caption of the bar in a language.
void SetMainMenuCaptions(ui::MenuBar& bar, int language);
// The items that act on a drawing window are enabled exactly when one exists.
void EnableDocumentCommands(ui::MenuBar& bar, bool anyDocument);

}  // namespace brisolan
