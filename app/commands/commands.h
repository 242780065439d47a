// The painting program's commands: one table of the main menu's menus and items, and
// the command set through which each area's handlers reach the menu bar.
//
// The table (kMainCommands below) holds each command's id, name, captions in both
// languages, shortcut and flags, in menu order: a menu's row is followed by its
// items. The ids, the menus with their separators and shortcuts, the captions, which
// items need a drawing window and the probe's names all follow from it; a new command
// is its row here and its handler in its area's file.
//
// Each area keeps its handlers in its own file and binds them by id:
//   commands_document.cpp  File menu: documents, event files; the quick capture
//   commands_file.cpp      File menu: exit
//   commands_dialogs.cpp   new canvas, paper size, resolution, preferences
//   commands_edit.cpp      Edit menu
//   commands_view.cpp      View menu: zoom
//   commands_playback.cpp  the playback items of the View menu
//   commands_window.cpp    Window menu: drawing-window layout, tool windows
//   commands_network.cpp   Network menu
//   commands_settings.cpp  the language items of the Help menu
//   commands_help.cpp      the short-cut help
// main_menu.cpp lays the menus out from the table and takes each item's handler from
// the command set; an item that no area binds stays disabled.
#pragma once

#include <windows.h>

#include <functional>
#include <unordered_map>
#include <utility>

#include "ui/app.h"

namespace brisolan {

struct Parts;

// What a row's flags say.
enum CommandFlag : unsigned {
    cfMenu = 1,             // a menu of the bar; the rows after it are its items
    cfSeparatorBefore = 2,  // a separator precedes the item
    cfDocument = 4,         // enabled exactly while a drawing window exists
    cfLocalPicture = 8,     // a picture command: a local paper only, not during playback
};

// The main menu's menus and items, in menu order:
//   X(name, id, flags, shortcut key, shortcut shift state, Japanese, English)
// Blanks at the ends belong to the captions. The Help menu's ids are fixed: the
// end-to-end tests send them from outside.
// clang-format off
#define BRISOLAN_MAIN_COMMANDS(X) \
    X(cmFileMenu, 100, cfMenu, 0, 0, L"ﾌｧｲﾙ(&F)", L"File    ") \
    X(cmNewCanvas, 101, 0, 'N', ui::ssCtrl, L"新規作成...    ", L"New...    ") \
    X(cmOpenFile, 102, 0, 'O', ui::ssCtrl, L"開く(&O)...", L"Open...    ") \
    X(cmCloseFile, 103, cfSeparatorBefore, 'W', ui::ssCtrl, L"閉じる(&C)", L"Close... ") \
    X(cmSaveFile, 104, 0, 'S', ui::ssCtrl, L"保存   )", L"Save    ") \
    X(cmSaveFileAs, 105, 0, 'A', ui::ssCtrl, L"名前を付けて保存...    ", L"Save As      ") \
    X(cmSaveCopy, 106, 0, 'Y', ui::ssCtrl, L"複製の保存...    ", L"SaveCopy...    ") \
    X(cmImportEvents, 107, cfSeparatorBefore, 0, 0, L"イベントファイルのインポート...    ", L"Import event file...    ") \
    X(cmExportEvents, 108, cfDocument, 0, 0, L"イベントファイルのエクスポート...    ", L"Export event file...    ") \
    X(cmPreferences, 109, cfSeparatorBefore, 0, 0, L"環境設定...    ", L"Preference...    ") \
    X(cmExit, 110, 0, 'Q', ui::ssCtrl, L"終了    ", L"Exit    ") \
    X(cmEditMenu, 111, cfMenu, 0, 0, L"編集    ", L"Edit    ") \
    X(cmUndo, 112, cfDocument, 'Z', ui::ssCtrl, L"取り消し    ", L"Undo    ") \
    X(cmCopyView, 113, cfSeparatorBefore | cfDocument, 'C', ui::ssCtrl, L"表示画面のコピー（クリップボードへ）", L"Paste to clipboard") \
    X(cmPaste, 114, cfDocument | cfLocalPicture, 'V', ui::ssCtrl, L"クリップボードから貼り付け    ", L"Paste from clipboard    ") \
    X(cmResizePaper, 115, cfSeparatorBefore | cfDocument | cfLocalPicture, 0, 0, L"用紙サイズ変更...", L"Resize...") \
    X(cmChangeResolution, 116, cfDocument | cfLocalPicture, 0, 0, L"用紙解像度変更...", L"Resolution..") \
    X(cmSetPaperColor, 117, cfDocument | cfLocalPicture, 0, 0, L"現在の選択色を用紙色に設定    ", L"Change paper color    ") \
    X(cmFlipVertical, 118, cfSeparatorBefore | cfDocument | cfLocalPicture, 0, 0, L"表示部分の上下反転", L"Vertical turn over (Visible layer)") \
    X(cmFlipHorizontal, 119, cfDocument | cfLocalPicture, 0, 0, L"表示部分の左右反転", L"Horizontal turn over (Visible layer)") \
    X(cmRotate180, 120, cfDocument | cfLocalPicture, 0, 0, L"表示部分の180度回転", L"Rotate 3.14[rad] (Visible layer)") \
    X(cmInvertColors, 121, cfDocument | cfLocalPicture, 0, 0, L"表示部分のネガポジ反転", L"Reversal (Visible layer)") \
    X(cmRotateRight, 122, cfSeparatorBefore | cfDocument | cfLocalPicture, 0, 0, L"画像の右回転", L"Rotate right") \
    X(cmRotateLeft, 123, cfDocument | cfLocalPicture, 0, 0, L"画像の左回転", L"Rotate left") \
    X(cmViewMenu, 124, cfMenu, 0, 0, L"表示    ", L"Show    ") \
    X(cmZoomIn, 125, cfDocument, 0, 0, L"拡大表示\tCtrl+\"+\"", L"ZoomIn\tCtrl+\"+\"") \
    X(cmZoomOut, 126, cfDocument, 0, 0, L"縮小表示\tCtrl+\"-\"", L"ZoomOut\tCtrl+\"-\"") \
    X(cmPlaybackWait, 127, cfSeparatorBefore, 0, 0, L"イベント再生にウェイトを掛ける", L"Event playing with weight") \
    X(cmStopPlayback, 128, 0, 0, 0, L"イベント再生の停止", L"Stop event playing") \
    X(cmQuickSaveBitmap, 129, cfSeparatorBefore | cfDocument, 0, 0, L"デフォルトパスに年月日番号でBITMAP保存", L"Quick save as BMP") \
    X(cmWindowMenu, 130, cfMenu, 0, 0, L"ｳｨﾝﾄﾞｳ    ", L"Window    ") \
    X(cmCascadeWindows, 131, cfDocument, 0, 0, L"重ねて表示    ", L"Cascade    ") \
    X(cmTileWindows, 132, cfDocument, 0, 0, L"並べて表示    ", L"Tile    ") \
    X(cmArrangeIcons, 133, cfDocument, 0, 0, L"ｱｲｺﾝの整列    ", L"Arrange    ") \
    X(cmMinimizeWindows, 134, cfDocument, 0, 0, L"すべてをｱｲｺﾝ    ", L"Minimize    ") \
    X(cmShowAllTools, 135, cfSeparatorBefore, 0, 0, L"全てのツールを表示", L"Show all tools") \
    X(cmDefaultToolPlaces, 136, 0, 0, 0, L"ツール位置の初期化", L"Set default tool pos") \
    X(cmToggleToolsWindow, 137, cfSeparatorBefore, 0, 0, L"ツールボックス表示", L"Show ToolBox") \
    X(cmToggleColorWindow, 138, 0, 0, 0, L"カラーパレット表示", L"Show ColorPalette") \
    X(cmToggleBrushWindow, 139, 0, 0, 0, L"ブラシツール表示", L"Show BrushWindow") \
    X(cmTogglePreviewWindow, 140, 0, 0, 0, L"プレビュー表示", L"Show PreviewWindow") \
    X(cmToggleLayerWindow, 141, 0, 0, 0, L"レイヤーウィンドウ表示", L"Show LayerWindow") \
    X(cmNetworkMenu, 142, cfMenu, 0, 0, L"ﾈｯﾄﾜｰｸ    ", L"Network    ") \
    X(cmOpenHomepage, 143, 0, 0, 0, L"BrisolanのWebPageをブラウザで開く", L"Open Brisolan support site through WebBrowser") \
    X(cmOpenUploadPage, 144, 0, 0, 0, L"画像イベントデータのアップロードをブラウザで行う", L"Upload image through WebBrowser") \
    X(cmOpenLatestPage, 145, 0, 0, 0, L"最新の投稿を見る", L"View latest contribution.") \
    X(cmShowNetworkWindow, 146, cfSeparatorBefore, 0, 0, L"ネットワークウィンドウ表示 ...    ", L"Show NetworkWindow...    ") \
    X(cmFinishNetwork, 147, 0, 0, 0, L"ネットワークの終了     ", L"Finish Networking    ") \
    X(cmHelpMenu, 190, cfMenu, 0, 0, L"ﾍﾙﾌﾟ    ", L"Help    ") \
    X(cmShortcutHelp, 191, 0, 0, 0, L"簡易ヘルプウィンドウ表示...    ", L"Show help...    ") \
    X(cmJapanese, 192, cfSeparatorBefore, 0, 0, L"Japanese    ", L"Japanese    ") \
    X(cmEnglish, 193, 0, 0, 0, L"English    ", L"English    ")
// clang-format on

enum CommandId : UINT {
#define BRISOLAN_COMMAND_ID(name, id, ...) name = id,
    BRISOLAN_MAIN_COMMANDS(BRISOLAN_COMMAND_ID)
#undef BRISOLAN_COMMAND_ID
};

// One row of the table, as the menu bar, the enabling rules and the probe read it.
struct CommandRow {
    UINT id;
    const char* name;  // the enumerator's name
    unsigned flags;
    WORD key;        // the shortcut's virtual key; 0: none
    unsigned shift;  // the shortcut's shift state (ui::ssCtrl ...)
    const wchar_t* japanese;
    const wchar_t* english;
};

inline constexpr CommandRow kMainCommands[] = {
#define BRISOLAN_COMMAND_ROW(name, id, flags, key, shift, japanese, english) \
    {id, #name, flags, key, shift, japanese, english},
    BRISOLAN_MAIN_COMMANDS(BRISOLAN_COMMAND_ROW)
#undef BRISOLAN_COMMAND_ROW
};

// The row of a command id, or null.
constexpr const CommandRow* CommandRowOf(UINT id) {
    for (const CommandRow& row : kMainCommands)
        if (row.id == id) return &row;
    return nullptr;
}

// Each id names one row.
constexpr bool CommandIdsAreUnique() {
    for (const CommandRow& a : kMainCommands)
        for (const CommandRow& b : kMainCommands)
            if (&a != &b && a.id == b.id) return false;
    return true;
}
static_assert(CommandIdsAreUnique(), "two rows of the command table share an id");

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
void BindDocumentCommands(Parts& parts, CommandSet& commands);
void BindEditCommands(Parts& parts, CommandSet& commands);
void BindViewCommands(Parts& parts, CommandSet& commands);
// commands_network.cpp: the Network menu, the lobby start.
void BindNetworkCommands(Parts& parts, CommandSet& commands);

// WM_NETSTART from the lobby program: the session it left in the registry starts.
inline constexpr UINT kNetStartMessage = 0x601;
void LobbyStart(Parts& parts);

}  // namespace brisolan
