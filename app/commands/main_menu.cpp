/*
 * Turns the kMainCommands table into the menu bar and keeps it in step. A row flagged cfMenu opens
 * a menu that takes every following row as an item until the next such row, so table order is menu
 * order. Captions come from a row's japanese text for language 0 and its english text otherwise,
 * and enabling goes by row flags.
 */
#include "commands/main_menu.h"

#include <string>

namespace brisolan {

const wchar_t* MenuCaption(UINT id, int language) {
    const CommandRow* row = CommandRowOf(id);
    if (!row) return nullptr;
    return language ? row->english : row->japanese;
}

void BuildMainMenu(ui::MenuBar& bar, const CommandSet& commands, int language) {
    UINT menu = 0;
    for (const CommandRow& row : kMainCommands) {
        const std::wstring caption = language ? row.english : row.japanese;
        if (row.flags & cfMenu) {
            // Later rows attach to this menu until another cfMenu row replaces it.
            menu = row.id;
            bar.AddMenu(menu, caption, commands.Handler(menu));
            continue;
        }
        if (row.flags & cfSeparatorBefore) bar.AddSeparator(menu);
        bar.AddItem(menu, row.id, caption, commands.Handler(row.id),
                    ui::ShortCut{row.key, row.shift});
    }
}

void SetMainMenuCaptions(ui::MenuBar& bar, int language) {
    for (const CommandRow& row : kMainCommands)
        bar.SetCaption(row.id, language ? row.english : row.japanese);
}

void EnableCommands(ui::MenuBar& bar, unsigned flag, bool enabled) {
    for (const CommandRow& row : kMainCommands)
        if (row.flags & flag) bar.SetEnabled(row.id, enabled);
}

void EnableDocumentCommands(ui::MenuBar& bar, bool anyDocument) {
    EnableCommands(bar, cfDocument, anyDocument);
}

}  // namespace brisolan
