// The painting program's commands: the ids of the main menu's menus and items, and
// the command set through which each area's handlers reach the menu bar.
//
// Each area keeps its handlers in its own file and binds them by id:
//   commands_file.cpp      File menu: documents, event files, exit
//   commands_playback.cpp  the playback items of the View menu
//   commands_window.cpp    Window menu: drawing-window layout, tool windows
//   commands_settings.cpp  the language items of the Help menu
//   commands_help.cpp      the short-cut help
// The Edit and View commands and the Network menu get their files with the windows
// and documents they act on. main_menu.cpp lays the menus out (order, separators,
// shortcuts) and takes each item's handler from the command set; an item that no
// area binds stays disabled.
#pragma once

#include <windows.h>

#include <functional>
#include <unordered_map>
#include <utility>

namespace brisolan {

class MainWindow;
struct Parts;

// Menus and items of the main menu, in menu order. The Help menu's ids are fixed:
// the end-to-end tests send them from outside.
enum CommandId : UINT {
    cmFileMenu = 100,
    cmNewCanvas,
    cmOpenFile,
    cmCloseFile,
    cmSaveFile,
    cmSaveFileAs,
    cmSaveCopy,
    cmImportEvents,
    cmExportEvents,
    cmPreferences,
    cmExit,
    cmEditMenu,
    cmUndo,
    cmCopyView,
    cmPaste,
    cmResizePaper,
    cmChangeResolution,
    cmSetPaperColor,
    cmFlipVertical,
    cmFlipHorizontal,
    cmRotate180,
    cmInvertColors,
    cmRotateRight,
    cmRotateLeft,
    cmViewMenu,
    cmZoomIn,
    cmZoomOut,
    cmPlaybackWait,
    cmStopPlayback,
    cmQuickSaveBitmap,
    cmWindowMenu,
    cmCascadeWindows,
    cmTileWindows,
    cmArrangeIcons,
    cmMinimizeWindows,
    cmShowAllTools,
    cmDefaultToolPlaces,
    cmToggleToolsWindow,
    cmToggleColorWindow,
    cmToggleBrushWindow,
    cmTogglePreviewWindow,
    cmToggleLayerWindow,
    cmNetworkMenu,
    cmOpenHomepage,
    cmOpenUploadPage,
    cmOpenLatestPage,
    cmShowNetworkWindow,
    cmFinishNetwork,
    cmHelpMenu = 190,
    cmShortcutHelp = 191,
    cmJapanese = 192,
    cmEnglish = 193,
};

// Handlers by command id: an item's command, or a menu's opening handler (which
// runs when the menu opens and before any shortcut of its items).
class CommandSet {
public:
    void Bind(UINT id, std::function<void()> handler) { handlers_[id] = std::move(handler); }
    // The handler bound to id, or an empty function.
    std::function<void()> Handler(UINT id) const {
        auto it = handlers_.find(id);
        return it == handlers_.end() ? std::function<void()>() : it->second;
    }

private:
    std::unordered_map<UINT, std::function<void()>> handlers_;
};

// The areas bind their handlers for the main window.
void BindFileCommands(Parts& parts, CommandSet& commands);
void BindPlaybackCommands(Parts& parts, CommandSet& commands);
void BindWindowCommands(Parts& parts, CommandSet& commands);
void BindSettingsCommands(Parts& parts, CommandSet& commands);
void BindHelpCommands(Parts& parts, CommandSet& commands);
// commands_dialogs.cpp: new canvas, canvas size, resolution, preferences.
void BindDialogCommands(Parts& parts, CommandSet& commands);
// commands_document.cpp, commands_edit.cpp, commands_view.cpp.
void BindDocumentCommands(MainWindow& window, CommandSet& commands);
void BindEditCommands(Parts& parts, CommandSet& commands);
void BindViewCommands(Parts& parts, CommandSet& commands);
// commands_network.cpp: the Network menu, the lobby start.
void BindNetworkCommands(Parts& parts, CommandSet& commands);

// WM_NETSTART from the lobby program: the session it left in the registry starts.
inline constexpr UINT kNetStartMessage = 0x601;
void LobbyStart(Parts& parts);

}  // namespace brisolan
