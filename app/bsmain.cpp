/*
 * Implements the painting program's MDI main window. FormCreate wires the application callbacks,
 * builds the menu and status bar, opens the settings key and restores the window's placement. The
 * first activation then picks the language, loads the brush preset and reopens the autosave file
 * or the command-line file. The window keeps a list of drawing windows that they join and leave;
 * that list decides which menu items are enabled and which window is active. FormClose saves the
 * settings, and FormDestroy deletes the autosave file and detaches the callbacks that capture this
 * window.
 */
#include "bsmain.h"

#include <algorithm>

#include "ezhelp_window.h"
#include "preset_store.h"
#include "ui/app.h"
#include "ui/seams.h"
#include "ui/single_instance.h"
#include "ui/text.h"

namespace brisolan {

const wchar_t kSettingsPath[] = L"Software\\Stellwane\\Brisolan";
const char kAutosaveFileName[] = "$$$tmp.wpb";
std::string ExeFolder;
// Set by the constructor and cleared by the destructor only while it still points to that
// instance, so another main window's pointer is left alone.
TBsMain* BsMain = nullptr;

namespace {

// False both for a missing path and for a directory, so a folder that has the autosave name does
// not count as a file to recover.
bool FileExists(const std::string& cp932Path) {
    DWORD a = GetFileAttributesW(ui::Cp932ToWide(cp932Path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The items enabled only while there is a drawing window.
const UINT kDocumentItems[] = {
    cmUndoItem,          cmEventExportItem,    cmWindowCascadeItem, cmWindowTileItem,
    cmWindowArrangeItem, cmWindowMinimizeItem, cmCaptureSaveItem,   cmZoomInItem,
    cmZoomOutItem,       cmCopyItem,           cmPasteItem,         cmPaperResolutionItem,
    cmPaperResizeItem,   cmPaperColorItem,     cmVFlipItem,         cmHFlipItem,
    cmNegaPosiItem,      cmRotateRightItem,    cmRotateLeftItem,    cmRotate180Item,
};

}  // namespace

// Publishes the instance before Create runs, so code reached during creation can already find the
// main window through BsMain.
TBsMain::TBsMain() {
    BsMain = this;
}

TBsMain::~TBsMain() {
    UnregisterLanguageClient(this);
    if (BsMain == this) BsMain = nullptr;
}

bool TBsMain::Create() {
    ui::FormOptions o;
    o.ClassName = L"TBsMain";
    o.Caption = L"Brisolan1.1 - b72";
    o.Style = ui::FormStyle::MdiFrame;
    o.ImeOff = true;
    return ui::Form::Create(o);
}

void TBsMain::FormCreate() {
    // ExeFolder is set before RegisterCursors, which looks for the custom pen cursor in that
    // folder.
    ui::Application& app = ui::Application::Get();
    ExeFolder = ui::WideToCp932(ui::ProgramFolder());
    RegisterCursors();
    // These lambdas capture this, so FormDestroy resets all four before the window goes away.
    app.OnActivate = [this] { AppActivate(); };
    app.OnDeactivate = [this] { AppDeactivate(); };
    app.OnHint = [this] { ShowHint(); };
    app.OnActiveFormChange = [this] { UpdateMenuItems(); };

    // The brush starts as a black pen, colour 0. RunFirstActivation may later replace its settings
    // with a stored preset.
    Brush = std::make_unique<TStroke>();
    Brush->SetColor(0);
    Brush->SetKind(bkPen);
    EraserSwitched = false;
    FirstActivation = true;
    NextMemberSlot = 0;
    LastStatusTime = 0;
    LastTabPoll = ui::Now();

    // BuildMenu runs before the settings are read, so the Event Wait check mark and
    // UpdateMenuItems below act on items that already exist.
    BuildMenu();
    StatusBar.Create(Handle());
    AddBottomBar(StatusBar.Handle());
    RegisterLanguageClient(this);

    SettingsKey.Open(kSettingsPath, true);
    SettingsKey.WriteString(L"LastExecute", ui::ProgramPath());
    // EventWait is false when the key holds no value, and it is written back only in FormClose.
    EventWait = false;
    SettingsKey.ReadBool(L"EventWait", EventWait);
    MainMenu1.SetChecked(cmEventWaitItem, EventWait);
    // The placement comes last, once the menu and status bar exist, so the restored size applies
    // to the finished frame.
    ApplyPlacement();
    UpdateMenuItems();
}

void TBsMain::RegisterCursors() {
    ui::Application& app = ui::Application::Get();
    HINSTANCE inst = app.Instance();
    // Slots 5 to 14 are the application's cursor numbers; 5 to 11 load from the program's
    // resources and 12 to 14 are system cursors.
    app.SetCursor(5, LoadCursorW(inst, L"PLUS"));
    app.SetCursor(6, LoadCursorW(inst, L"MINUS"));
    app.SetCursor(7, LoadCursorW(inst, L"SPOIT"));
    HCURSOR pen = nullptr;
    std::string penFile = ExeFolder + "MYPOINT.CUR";
    if (FileExists(penFile)) pen = LoadCursorFromFileW(ui::Cp932ToWide(penFile).c_str());
    // Falls back to the POINT2 resource both when MYPOINT.CUR is absent and when the file fails to
    // load as a cursor.
    app.SetCursor(8, pen ? pen : LoadCursorW(inst, L"POINT2"));
    app.SetCursor(9, LoadCursorW(inst, L"DUST"));
    app.SetCursor(10, LoadCursorW(inst, L"FILLING"));
    app.SetCursor(11, LoadCursorW(inst, L"CUTTER"));
    app.SetCursor(12, LoadCursorW(nullptr, IDC_HAND));
    app.SetCursor(13, LoadCursorW(nullptr, IDC_SIZEALL));
    app.SetCursor(14, LoadCursorW(nullptr, IDC_CROSS));
}

void TBsMain::BuildMenu() {
    using ui::ShortCut;
    // Captions come from the language current at build time; RunFirstActivation and ApplyLanguage
    // recaption the menu later.
    int lang = CurrentLanguage();
    auto cap = [lang](UINT id) { return std::wstring(MenuCaption(id, lang)); };
    auto menu = [&](UINT id, std::function<void()> onPopup = {}) {
        MainMenu1.AddMenu(id, cap(id), std::move(onPopup));
    };
    auto item = [&](UINT menuId, UINT id, std::function<void()> onClick = {}, ShortCut sc = {}) {
        MainMenu1.AddItem(menuId, id, cap(id), std::move(onClick), sc);
    };
    const unsigned ctrl = ui::ssCtrl;

    // Commands without a handler here come with their own windows and documents.
    menu(cmFile1);
    item(cmFile1, cmFileNewItem, {}, {'N', ctrl});
    item(cmFile1, cmFileOpenItem, {}, {'O', ctrl});
    MainMenu1.AddSeparator(cmFile1);
    item(cmFile1, cmFileCloseItem, {}, {'W', ctrl});
    item(cmFile1, cmFileSaveItem, {}, {'S', ctrl});
    item(cmFile1, cmFileSaveAsItem, {}, {'A', ctrl});
    item(cmFile1, cmFileSaveCopyItem, {}, {'Y', ctrl});
    MainMenu1.AddSeparator(cmFile1);
    item(cmFile1, cmEventImportItem);
    item(cmFile1, cmEventExportItem);
    MainMenu1.AddSeparator(cmFile1);
    item(cmFile1, cmEnvWinItem);
    item(cmFile1, cmFileExitItem, [this] { FileExitItemClick(); }, {'Q', ctrl});

    menu(cmEdit1);
    item(cmEdit1, cmUndoItem, {}, {'Z', ctrl});
    MainMenu1.AddSeparator(cmEdit1);
    item(cmEdit1, cmCopyItem, {}, {'C', ctrl});
    item(cmEdit1, cmPasteItem, {}, {'V', ctrl});
    MainMenu1.AddSeparator(cmEdit1);
    item(cmEdit1, cmPaperResizeItem);
    item(cmEdit1, cmPaperResolutionItem);
    item(cmEdit1, cmPaperColorItem);
    MainMenu1.AddSeparator(cmEdit1);
    item(cmEdit1, cmVFlipItem);
    item(cmEdit1, cmHFlipItem);
    item(cmEdit1, cmRotate180Item);
    item(cmEdit1, cmNegaPosiItem);
    MainMenu1.AddSeparator(cmEdit1);
    item(cmEdit1, cmRotateRightItem);
    item(cmEdit1, cmRotateLeftItem);

    menu(cmShow1);
    item(cmShow1, cmZoomInItem);
    item(cmShow1, cmZoomOutItem);
    MainMenu1.AddSeparator(cmShow1);
    item(cmShow1, cmEventWaitItem, [this] { EventWaitItemClick(); });
    item(cmShow1, cmEventStopItem);
    MainMenu1.AddSeparator(cmShow1);
    item(cmShow1, cmCaptureSaveItem);

    menu(cmWindow1, [this] { Window1Click(); });
    item(cmWindow1, cmWindowCascadeItem, [this] { WindowCascadeItemClick(); });
    item(cmWindow1, cmWindowTileItem, [this] { WindowTileItemClick(); });
    item(cmWindow1, cmWindowArrangeItem, [this] { WindowArrangeItemClick(); });
    item(cmWindow1, cmWindowMinimizeItem, [this] { WindowMinimizeItemClick(); });
    MainMenu1.AddSeparator(cmWindow1);
    item(cmWindow1, cmShowAllToolItem, [this] { ShowAllToolItemClick(); });
    item(cmWindow1, cmDefaultToolPosItem, [this] { DefaultToolPosItemClick(); });
    MainMenu1.AddSeparator(cmWindow1);
    item(cmWindow1, cmToolWinItem, [this] { ToolWinItemClick(); });
    item(cmWindow1, cmColorWinItem, [this] { ColorWinItemClick(); });
    item(cmWindow1, cmBrushWinItem, [this] { BrushWinItemClick(); });
    item(cmWindow1, cmPreviewWinItem, [this] { PreviewWinItemClick(); });
    item(cmWindow1, cmLayerWinItem, [this] { LayerWinItemClick(); });

    menu(cmNetworkItem);
    item(cmNetworkItem, cmNetHomepageItem);
    item(cmNetworkItem, cmNetUploadItem);
    item(cmNetworkItem, cmNetLatestItem);
    MainMenu1.AddSeparator(cmNetworkItem);
    item(cmNetworkItem, cmNetClientItem);
    item(cmNetworkItem, cmNetFinishItem);

    menu(cmHelp1);
    item(cmHelp1, cmN24, [this] { N24Click(); });
    MainMenu1.AddSeparator(cmHelp1);
    item(cmHelp1, cmJapaneseItem, [this] { JapaneseItemClick(); });
    item(cmHelp1, cmEnglishItem, [this] { EnglishItemClick(); });
    MainMenu1.SetChecked(cmJapaneseItem, true);

    // The Window menu's popup is passed along with the bar, which makes it the menu that the MDI
    // frame is given for its child windows.
    SetMenuBar(&MainMenu1, MainMenu1.PopupHandle(cmWindow1));
}

void TBsMain::ApplyPlacement() {
    // With no stored value the window opens maximised, and the stored rectangle is not read at
    // all.
    bool maximized = true;
    SettingsKey.ReadBool(L"Maximized", maximized);
    if (maximized) {
        SetWindowState(ui::WindowState::Maximized);
        return;
    }
    SetWindowState(ui::WindowState::Normal);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    GetWindowPlacement(Handle(), &wp);
    RECT r = wp.rcNormalPosition;
    // Starts from the current normal rectangle, so any of the four values missing from the
    // registry keeps the current one.
    int32_t left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
    SettingsKey.ReadInt(L"WinLeft", left);
    SettingsKey.ReadInt(L"WinTop", top);
    int32_t v = 0;
    // A size of nothing would leave an invisible window: such a value counts as absent.
    if (SettingsKey.ReadInt(L"WinWidth", v) && v > 0) width = v;
    if (SettingsKey.ReadInt(L"WinHeight", v) && v > 0) height = v;
    int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    // A corner beyond three quarters of the screen moves back to 0. For example, with cx = 1920 a
    // stored left of 1500 is over 1440 and becomes 0, while 1400 stays.
    if (left > (cx / 4) * 3) left = 0;
    if (top > (cy / 4) * 3) top = 0;
    width = std::min(width, 5000);
    height = std::min(height, 5000);
    wp.rcNormalPosition = RECT{left, top, left + width, top + height};
    // SW_HIDE sets the normal rectangle without showing the window, which is still hidden at this
    // point.
    wp.showCmd = SW_HIDE;
    SetWindowPlacement(Handle(), &wp);
}

void TBsMain::SavePlacement() {
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    GetWindowPlacement(Handle(), &wp);
    // A minimised window keeps its normal place (and whether it comes back maximised):
    // its current rectangle is only the icon's.
    bool maximized =
        IsZoomed(Handle()) || (IsIconic(Handle()) && (wp.flags & WPF_RESTORETOMAXIMIZED));
    // Only the flag is written when maximised, so the last stored rectangle stays for a later
    // normal start.
    if (maximized) {
        SettingsKey.WriteBool(L"Maximized", true);
        return;
    }
    const RECT& r = wp.rcNormalPosition;
    SettingsKey.WriteBool(L"Maximized", false);
    SettingsKey.WriteInt(L"WinLeft", r.left);
    SettingsKey.WriteInt(L"WinTop", r.top);
    SettingsKey.WriteInt(L"WinWidth", r.right - r.left);
    SettingsKey.WriteInt(L"WinHeight", r.bottom - r.top);
}

TDrawWindow* TBsMain::ActiveDrawWindow() const {
    // Only a registered drawing window counts: if the active MDI child is some other form, the
    // result is null.
    Form* active = ActiveMdiChild();
    if (!active) return nullptr;
    for (const auto& [hwnd, window] : drawWindows_)
        if (hwnd == active->Handle()) return window;
    return nullptr;
}

void TBsMain::AddDrawWindow(HWND hwnd, TDrawWindow* window) {
    drawWindows_.emplace_back(hwnd, window);
    UpdateMenuItems();
}

void TBsMain::RemoveDrawWindow(HWND hwnd) {
    // Removes every entry with that handle; a handle not in the list changes nothing, but the menu
    // is still updated.
    drawWindows_.erase(std::remove_if(drawWindows_.begin(), drawWindows_.end(),
                                      [hwnd](const auto& e) { return e.first == hwnd; }),
                       drawWindows_.end());
    UpdateMenuItems();
}

POINT TBsMain::NextDrawWindowPlace() const {
    // n counts the new window, so the offset is 16 times the current count. For example, with 2
    // open windows n is 3 and the new window goes to (32, 32). The offset keeps growing with no
    // wrap.
    int n = DrawWindowCount() + 1;
    return POINT{(n - 1) * 16, (n - 1) * 16};
}

TDrawWindow* TBsMain::OpenFile(const std::string& path) {
    if (OpenFileHook) return OpenFileHook(path);
    // The readers by extension (layered image, bitmap, JPEG, event file) come with the
    // drawing windows; until then no extension opens anything.
    return nullptr;
}

TLanguage TBsMain::ChooseLanguage(const ui::RegKey& settings) {
    bool japanese = true;
    // A stored choice wins over the system setting. Only the exact string "JPN" selects Japanese;
    // any other system value selects English.
    if (settings.ReadBool(L"Japanese", japanese)) return japanese ? langJapanese : langEnglish;
    ui::RegKey international;
    std::wstring lang;
    if (international.Open(L"Control Panel\\International", false) &&
        international.ReadString(L"sLanguage", lang))
        return lang == L"JPN" ? langJapanese : langEnglish;
    return langJapanese;
}

void TBsMain::RunFirstActivation() {
    if (!FirstActivation || Closing || !Handle()) return;
    // Cleared first: the message box below deactivates and reactivates the application.
    FirstActivation = false;
    // The language is set and its two menu checks are made to match before any message box
    // appears, so the box already uses the chosen texts.
    TLanguage lang = ChooseLanguage(SettingsKey);
    SetLanguage(lang);
    MainMenu1.SetChecked(cmJapaneseItem, lang == langJapanese);
    MainMenu1.SetChecked(cmEnglishItem, lang == langEnglish);

    // If no preset store can be created, the brush keeps the black pen from FormCreate.
    if (auto store = CreateRegistryPresetStore(ui::WideToCp932(ui::RegistryRoot())))
        Brush->LoadPreset(*store, bkPen, 1);
    ToolWindowsShown = true;

    std::string autosave = ExeFolder + kAutosaveFileName;
    // The autosave file is reopened before the command-line file, so the command-line document is
    // opened last.
    if (FileExists(autosave)) {
        ui::ShowMessageBox(Handle(), L"前回異常終了しましたので、ファイルを復帰します。", L"情報",
                           MB_OK | MB_ICONINFORMATION);
        OpenFile(autosave);
    }
    if (!CommandLineFile.empty()) OpenFile(CommandLineFile);
    // Gives activation back to the frame after the documents and message box may have taken it.
    if (Handle()) SetActiveWindow(Handle());
}

void TBsMain::AppActivate() {
    if (FirstActivation) RunFirstActivation();
}

void TBsMain::AppDeactivate() {}

void TBsMain::ShowHint() {
    StatusBar.SetSimpleText(ui::Application::Get().Hint());
}

void TBsMain::UpdateMenuItems() {
    bool any = DrawWindowCount() > 0;
    // Enabled exactly while at least one drawing window is registered; AddDrawWindow and
    // RemoveDrawWindow call this after each change.
    for (UINT id : kDocumentItems) MainMenu1.SetEnabled(id, any);
}

// Runs as the Window menu opens. An item whose tool window has not registered is disabled, and it
// is checked only while that window is visible.
void TBsMain::Window1Click() {
    const std::pair<UINT, TToolRole> items[] = {{cmToolWinItem, trTools},
                                                {cmColorWinItem, trColor},
                                                {cmBrushWinItem, trBrush},
                                                {cmPreviewWinItem, trPreview},
                                                {cmLayerWinItem, trLayer}};
    for (auto [id, role] : items) {
        ui::Form* f = toolWindows_[role];
        MainMenu1.SetEnabled(id, f != nullptr);
        MainMenu1.SetChecked(id, f && f->Visible());
    }
}

void TBsMain::ToggleTool(TToolRole role) {
    // Does nothing for a role with no registered window.
    if (ui::Form* f = toolWindows_[role]) {
        if (f->Visible())
            f->Hide();
        else
            f->Show();
    }
}

void TBsMain::ShowAllToolItemClick() {
    // Shows every tool window except the tool palette (trTools), which this item leaves as it is.
    for (TToolRole role : {trColor, trBrush, trPreview, trLayer})
        if (ui::Form* f = toolWindows_[role]) f->Show();
}

void TBsMain::DefaultToolPosItemClick() {
    for (TToolRole role : {trBrush, trColor, trLayer, trPreview, trTools})
        if (ui::Form* f = toolWindows_[role]) f->SetDefaultPosition();
}

void TBsMain::WindowCascadeItemClick() {
    SendMessageW(MdiClient(), WM_MDICASCADE, 0, 0);
}

void TBsMain::WindowTileItemClick() {
    SendMessageW(MdiClient(), WM_MDITILE, MDITILE_HORIZONTAL, 0);
}

void TBsMain::WindowArrangeItemClick() {
    SendMessageW(MdiClient(), WM_MDIICONARRANGE, 0, 0);
}

void TBsMain::WindowMinimizeItemClick() {
    std::vector<Form*> children = MdiChildren();
    // Minimises the children in the reverse of the order MdiChildren returns them.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->SetWindowState(ui::WindowState::Minimized);
}

void TBsMain::JapaneseItemClick() {
    MainMenu1.SetChecked(cmJapaneseItem, true);
    MainMenu1.SetChecked(cmEnglishItem, false);
    SetLanguage(langJapanese);
}

void TBsMain::EnglishItemClick() {
    MainMenu1.SetChecked(cmJapaneseItem, false);
    MainMenu1.SetChecked(cmEnglishItem, true);
    SetLanguage(langEnglish);
}

void TBsMain::EventWaitItemClick() {
    // Toggles from the menu's check mark, so the check and EventWait stay equal.
    EventWait = !MainMenu1.Checked(cmEventWaitItem);
    MainMenu1.SetChecked(cmEventWaitItem, EventWait);
}

void TBsMain::N24Click() {
    if (EzHelpWindow) EzHelpWindow->Show();
}

void TBsMain::ApplyLanguage(int language) {
    // Covers every id from cmFile1 through cmN24; ids with no caption in that language keep their
    // text.
    for (UINT id = cmFile1; id <= cmN24; ++id)
        if (const wchar_t* text = MenuCaption(id, language)) MainMenu1.SetCaption(id, text);
    // The menu bar is redrawn explicitly so the new captions show at once.
    if (Handle()) DrawMenuBar(Handle());
}

LRESULT TBsMain::WMCopyData(const COPYDATASTRUCT* data) {
    std::string path;
    // A hand-over that cannot be read returns 0 to the sender and opens nothing.
    if (!ui::ReadFileHandOver(data, path)) return 0;
    SetCaption(L"OK");
    // Opened from the loop, outside any dialog: the sender is not kept waiting on
    // a dialog, and a command whose dialog is up keeps its own document.
    ui::Application::Get().PostOutsideModal([path] {
        // The window may have closed or started closing before the posted call runs, so it checks
        // again; the path was copied into the lambda, so the sender's data is not needed anymore.
        if (BsMain && BsMain->Handle() && !BsMain->Closing) BsMain->OpenFile(path);
    });
    return 1;
}

// Only WM_COPYDATA is handled here; returning false for everything else leaves other messages to
// the default processing.
bool TBsMain::FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_COPYDATA) {
        result = WMCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lp));
        return true;
    }
    return false;
}

void TBsMain::FormClose(ui::CloseAction& action) {
    // The user is asked only while drawing windows exist; any answer other than Yes cancels the
    // close and nothing is saved.
    if (DrawWindowCount() > 0 &&
        ui::ShowMessageBox(Handle(), MessageTable.MsgCloseApplication, L"Brisolan",
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
        action = ui::CloseAction::None;
        return;
    }
    // Closing is set before saving. FormDestroy deletes the autosave file only when it is set, and
    // the posted file openings check it.
    Closing = true;
    SettingsKey.WriteBool(L"EventWait", EventWait);
    // The language is stored as whether the Japanese item is checked; ChooseLanguage reads that
    // value first at the next start.
    SettingsKey.WriteBool(L"Japanese", MainMenu1.Checked(cmJapaneseItem));
    SavePlacement();
    action = ui::CloseAction::Free;
}

void TBsMain::FormDestroy() {
    // Everything that uses the brush and the autosave file is gone by now (drawing
    // windows and tool windows go first), so nothing can write the file again.
    std::string autosave = ExeFolder + kAutosaveFileName;
    // Without an accepted close the autosave file stays in place, and the next first activation
    // recovers it.
    if (Closing && FileExists(autosave)) DeleteFileW(ui::Cp932ToWide(autosave).c_str());
    UnregisterLanguageClient(this);
    ui::Application& app = ui::Application::Get();
    app.OnActivate = nullptr;
    app.OnDeactivate = nullptr;
    app.OnHint = nullptr;
    app.OnActiveFormChange = nullptr;
    // The brush is released only after the callbacks that could reach it through this window are
    // cleared.
    Brush.reset();
    SettingsKey.Close();
}

}  // namespace brisolan
