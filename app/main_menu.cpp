/*
 * Builds the main menu bar from fixed tables and keeps it current. One table lists each menu's
 * command ids in order, another gives the few items that have a key, and a list names the items
 * that need a drawing window. BuildMainMenu fills an empty bar once. SetMainMenuCaptions and
 * EnableDocumentCommands later walk the same tables, so an id added to a table is built,
 * relabelled and enabled alike.
 */
#include "main_menu.h"

#include <string>
#include <vector>

#include "texts.h"
#include "ui/app.h"

namespace brisolan {
namespace {

// Zero marks a separator in an item list, so no menu item can use command id zero.
constexpr UINT kSeparator = 0;

struct MenuLayout {
    // The menu's own command id; items and separators are added under it, and its caption and
    // handler are looked up by it.
    UINT menu;
    std::vector<UINT> items;  // kSeparator between groups
};

// clang-format off
const MenuLayout kMenus[] = {
    {cmFileMenu, {cmNewCanvas, cmOpenFile, kSeparator, cmCloseFile, cmSaveFile, cmSaveFileAs,
                  cmSaveCopy, kSeparator, cmImportEvents, cmExportEvents, kSeparator,
                  cmPreferences, cmExit}},
    {cmEditMenu, {cmUndo, kSeparator, cmCopyView, cmPaste, kSeparator, cmResizePaper,
                  cmChangeResolution, cmSetPaperColor, kSeparator, cmFlipVertical,
                  cmFlipHorizontal, cmRotate180, cmInvertColors, kSeparator, cmRotateRight,
                  cmRotateLeft}},
    {cmViewMenu, {cmZoomIn, cmZoomOut, kSeparator, cmPlaybackWait, cmStopPlayback, kSeparator,
                  cmQuickSaveBitmap}},
    {cmWindowMenu, {cmCascadeWindows, cmTileWindows, cmArrangeIcons, cmMinimizeWindows,
                    kSeparator, cmShowAllTools, cmDefaultToolPlaces, kSeparator,
                    cmToggleToolsWindow, cmToggleColorWindow, cmToggleBrushWindow,
                    cmTogglePreviewWindow, cmToggleLayerWindow}},
    {cmNetworkMenu, {cmOpenHomepage, cmOpenUploadPage, cmOpenLatestPage, kSeparator,
                     cmShowNetworkWindow, cmFinishNetwork}},
    {cmHelpMenu, {cmShortcutHelp, kSeparator, cmJapanese, cmEnglish}},
};
// clang-format on

struct Shortcut {
    UINT id;
    ui::ShortCut key;
};
// Items not listed here get no menu shortcut. Every key listed is a letter with Ctrl; for example
// cmSaveFile is Ctrl+S.
const Shortcut kShortcuts[] = {
    {cmNewCanvas, {'N', ui::ssCtrl}},  {cmOpenFile, {'O', ui::ssCtrl}},
    {cmCloseFile, {'W', ui::ssCtrl}},  {cmSaveFile, {'S', ui::ssCtrl}},
    {cmSaveFileAs, {'A', ui::ssCtrl}}, {cmSaveCopy, {'Y', ui::ssCtrl}},
    {cmExit, {'Q', ui::ssCtrl}},       {cmUndo, {'Z', ui::ssCtrl}},
    {cmCopyView, {'C', ui::ssCtrl}},   {cmPaste, {'V', ui::ssCtrl}},
};

// The items enabled only while there is a drawing window.
const UINT kDocumentCommands[] = {
    cmUndo,         cmExportEvents,    cmCascadeWindows,  cmTileWindows,
    cmArrangeIcons, cmMinimizeWindows, cmQuickSaveBitmap, cmZoomIn,
    cmZoomOut,      cmCopyView,        cmPaste,           cmChangeResolution,
    cmResizePaper,  cmSetPaperColor,   cmFlipVertical,    cmFlipHorizontal,
    cmInvertColors, cmRotateRight,     cmRotateLeft,      cmRotate180,
};

// A linear search of the small table where the first entry with the id wins. An id without an
// entry yields a default-constructed ShortCut.
ui::ShortCut ShortcutOf(UINT id) {
    for (const Shortcut& s : kShortcuts)
        if (s.id == id) return s.key;
    return {};
}

}  // namespace

void BuildMainMenu(ui::MenuBar& bar, const CommandSet& commands, int language) {
    // Reads each caption in the language given and turns it into a std::wstring for the bar.
    auto caption = [language](UINT id) { return std::wstring(MenuCaption(id, language)); };
    for (const MenuLayout& m : kMenus) {
        // The menu itself takes a handler looked up by its id, just as each item does.
        bar.AddMenu(m.menu, caption(m.menu), commands.Handler(m.menu));
        for (UINT id : m.items) {
            // Separators are added in sequence, so a zero between two ids puts the line between
            // those two items.
            if (id == kSeparator)
                bar.AddSeparator(m.menu);
            else
                bar.AddItem(m.menu, id, caption(id), commands.Handler(id), ShortcutOf(id));
        }
    }
}

void SetMainMenuCaptions(ui::MenuBar& bar, int language) {
    for (const MenuLayout& m : kMenus) {
        bar.SetCaption(m.menu, MenuCaption(m.menu, language));
        // Separators have no caption and are skipped; every menu and item gets its caption from
        // MenuCaption again.
        for (UINT id : m.items)
            if (id != kSeparator) bar.SetCaption(id, MenuCaption(id, language));
    }
}

void EnableDocumentCommands(ui::MenuBar& bar, bool anyDocument) {
    // Only the listed ids change. Items such as New, Open or Exit stay enabled whatever
    // anyDocument is.
    for (UINT id : kDocumentCommands) bar.SetEnabled(id, anyDocument);
}

}  // namespace brisolan
