#include "main_window.h"

#include <algorithm>

#include "shortcut_help_window.h"
#include "preset_store.h"
#include "ui/app.h"
#include "ui/seams.h"
#include "ui/single_instance.h"
#include "ui/text.h"

namespace brisolan {

const wchar_t kSettingsPath[] = L"Software\\Stellwane\\Brisolan";
const char kAutosaveFileName[] = "$$$tmp.wpb";
std::string ExeFolder;
MainWindow* mainWindow = nullptr;

namespace {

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

MainWindow::MainWindow() {
    mainWindow = this;
}

MainWindow::~MainWindow() {
    UnregisterLanguageClient(this);
    if (mainWindow == this) mainWindow = nullptr;
}

bool MainWindow::Create() {
    ui::FormOptions o;
    o.className = L"TBsMain";
    o.caption = L"Brisolan1.1 - b72";
    o.style = ui::FormStyle::MdiFrame;
    o.imeOff = true;
    return ui::Form::Create(o);
}

void MainWindow::FormCreate() {
    ui::Application& app = ui::Application::Get();
    ExeFolder = ui::WideToCp932(ui::ProgramFolder());
    RegisterCursors();
    app.onActivate = [this] { AppActivate(); };
    app.onDeactivate = [this] { AppDeactivate(); };
    app.onHint = [this] { ShowHint(); };
    app.onActiveFormChange = [this] { UpdateMenuItems(); };

    brush = std::make_unique<Brush>();
    brush->SetColor(0);
    brush->SetKind(bkPen);
    eraserSwitched = false;
    firstActivation = true;
    nextMemberSlot = 0;
    lastStatusTime = 0;
    lastTabPoll = ui::Now();

    BuildMenu();
    statusBar.Create(Handle());
    AddBottomBar(statusBar.Handle());
    RegisterLanguageClient(this);

    settingsKey.Open(kSettingsPath, true);
    settingsKey.WriteString(L"LastExecute", ui::ProgramPath());
    eventWait = false;
    settingsKey.ReadBool(L"EventWait", eventWait);
    menuBar.SetChecked(cmEventWaitItem, eventWait);
    ApplyPlacement();
    UpdateMenuItems();
}

void MainWindow::RegisterCursors() {
    ui::Application& app = ui::Application::Get();
    HINSTANCE inst = app.Instance();
    app.SetCursor(5, LoadCursorW(inst, L"PLUS"));
    app.SetCursor(6, LoadCursorW(inst, L"MINUS"));
    app.SetCursor(7, LoadCursorW(inst, L"SPOIT"));
    HCURSOR pen = nullptr;
    std::string penFile = ExeFolder + "MYPOINT.CUR";
    if (FileExists(penFile)) pen = LoadCursorFromFileW(ui::Cp932ToWide(penFile).c_str());
    app.SetCursor(8, pen ? pen : LoadCursorW(inst, L"POINT2"));
    app.SetCursor(9, LoadCursorW(inst, L"DUST"));
    app.SetCursor(10, LoadCursorW(inst, L"FILLING"));
    app.SetCursor(11, LoadCursorW(inst, L"CUTTER"));
    app.SetCursor(12, LoadCursorW(nullptr, IDC_HAND));
    app.SetCursor(13, LoadCursorW(nullptr, IDC_SIZEALL));
    app.SetCursor(14, LoadCursorW(nullptr, IDC_CROSS));
}

void MainWindow::BuildMenu() {
    using ui::ShortCut;
    int lang = CurrentLanguage();
    auto cap = [lang](UINT id) { return std::wstring(MenuCaption(id, lang)); };
    auto menu = [&](UINT id, std::function<void()> onPopup = {}) {
        menuBar.AddMenu(id, cap(id), std::move(onPopup));
    };
    auto item = [&](UINT menuId, UINT id, std::function<void()> onClick = {}, ShortCut sc = {}) {
        menuBar.AddItem(menuId, id, cap(id), std::move(onClick), sc);
    };
    const unsigned ctrl = ui::ssCtrl;

    // Commands without a handler here come with their own windows and documents.
    menu(cmFile1);
    item(cmFile1, cmFileNewItem, {}, {'N', ctrl});
    item(cmFile1, cmFileOpenItem, {}, {'O', ctrl});
    menuBar.AddSeparator(cmFile1);
    item(cmFile1, cmFileCloseItem, {}, {'W', ctrl});
    item(cmFile1, cmFileSaveItem, {}, {'S', ctrl});
    item(cmFile1, cmFileSaveAsItem, {}, {'A', ctrl});
    item(cmFile1, cmFileSaveCopyItem, {}, {'Y', ctrl});
    menuBar.AddSeparator(cmFile1);
    item(cmFile1, cmEventImportItem);
    item(cmFile1, cmEventExportItem);
    menuBar.AddSeparator(cmFile1);
    item(cmFile1, cmEnvWinItem);
    item(cmFile1, cmFileExitItem, [this] { FileExitItemClick(); }, {'Q', ctrl});

    menu(cmEdit1);
    item(cmEdit1, cmUndoItem, {}, {'Z', ctrl});
    menuBar.AddSeparator(cmEdit1);
    item(cmEdit1, cmCopyItem, {}, {'C', ctrl});
    item(cmEdit1, cmPasteItem, {}, {'V', ctrl});
    menuBar.AddSeparator(cmEdit1);
    item(cmEdit1, cmPaperResizeItem);
    item(cmEdit1, cmPaperResolutionItem);
    item(cmEdit1, cmPaperColorItem);
    menuBar.AddSeparator(cmEdit1);
    item(cmEdit1, cmVFlipItem);
    item(cmEdit1, cmHFlipItem);
    item(cmEdit1, cmRotate180Item);
    item(cmEdit1, cmNegaPosiItem);
    menuBar.AddSeparator(cmEdit1);
    item(cmEdit1, cmRotateRightItem);
    item(cmEdit1, cmRotateLeftItem);

    menu(cmShow1);
    item(cmShow1, cmZoomInItem);
    item(cmShow1, cmZoomOutItem);
    menuBar.AddSeparator(cmShow1);
    item(cmShow1, cmEventWaitItem, [this] { EventWaitItemClick(); });
    item(cmShow1, cmEventStopItem);
    menuBar.AddSeparator(cmShow1);
    item(cmShow1, cmCaptureSaveItem);

    menu(cmWindow1, [this] { WindowMenuOpening(); });
    item(cmWindow1, cmWindowCascadeItem, [this] { WindowCascadeItemClick(); });
    item(cmWindow1, cmWindowTileItem, [this] { WindowTileItemClick(); });
    item(cmWindow1, cmWindowArrangeItem, [this] { WindowArrangeItemClick(); });
    item(cmWindow1, cmWindowMinimizeItem, [this] { WindowMinimizeItemClick(); });
    menuBar.AddSeparator(cmWindow1);
    item(cmWindow1, cmShowAllToolItem, [this] { ShowAllToolItemClick(); });
    item(cmWindow1, cmDefaultToolPosItem, [this] { DefaultToolPosItemClick(); });
    menuBar.AddSeparator(cmWindow1);
    item(cmWindow1, cmToolWinItem, [this] { ToolWinItemClick(); });
    item(cmWindow1, cmColorWinItem, [this] { ColorWinItemClick(); });
    item(cmWindow1, cmBrushWinItem, [this] { BrushWinItemClick(); });
    item(cmWindow1, cmPreviewWinItem, [this] { PreviewWinItemClick(); });
    item(cmWindow1, cmLayerWinItem, [this] { LayerWinItemClick(); });

    menu(cmNetworkItem);
    item(cmNetworkItem, cmNetHomepageItem);
    item(cmNetworkItem, cmNetUploadItem);
    item(cmNetworkItem, cmNetLatestItem);
    menuBar.AddSeparator(cmNetworkItem);
    item(cmNetworkItem, cmNetClientItem);
    item(cmNetworkItem, cmNetFinishItem);

    menu(cmHelp1);
    item(cmHelp1, cmN24, [this] { ShowShortcutHelp(); });
    menuBar.AddSeparator(cmHelp1);
    item(cmHelp1, cmJapaneseItem, [this] { JapaneseItemClick(); });
    item(cmHelp1, cmEnglishItem, [this] { EnglishItemClick(); });
    menuBar.SetChecked(cmJapaneseItem, true);

    SetMenuBar(&menuBar, menuBar.PopupHandle(cmWindow1));
}

void MainWindow::ApplyPlacement() {
    bool maximized = true;
    settingsKey.ReadBool(L"Maximized", maximized);
    if (maximized) {
        SetWindowState(ui::WindowState::Maximized);
        return;
    }
    SetWindowState(ui::WindowState::Normal);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    GetWindowPlacement(Handle(), &wp);
    RECT r = wp.rcNormalPosition;
    int32_t left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
    settingsKey.ReadInt(L"WinLeft", left);
    settingsKey.ReadInt(L"WinTop", top);
    int32_t v = 0;
    // A size of nothing would leave an invisible window: such a value counts as absent.
    if (settingsKey.ReadInt(L"WinWidth", v) && v > 0) width = v;
    if (settingsKey.ReadInt(L"WinHeight", v) && v > 0) height = v;
    int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (left > (cx / 4) * 3) left = 0;
    if (top > (cy / 4) * 3) top = 0;
    width = std::min(width, 5000);
    height = std::min(height, 5000);
    wp.rcNormalPosition = RECT{left, top, left + width, top + height};
    wp.showCmd = SW_HIDE;
    SetWindowPlacement(Handle(), &wp);
}

void MainWindow::SavePlacement() {
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    GetWindowPlacement(Handle(), &wp);
    // A minimised window keeps its normal place (and whether it comes back maximised):
    // its current rectangle is only the icon's.
    bool maximized =
        IsZoomed(Handle()) || (IsIconic(Handle()) && (wp.flags & WPF_RESTORETOMAXIMIZED));
    if (maximized) {
        settingsKey.WriteBool(L"Maximized", true);
        return;
    }
    const RECT& r = wp.rcNormalPosition;
    settingsKey.WriteBool(L"Maximized", false);
    settingsKey.WriteInt(L"WinLeft", r.left);
    settingsKey.WriteInt(L"WinTop", r.top);
    settingsKey.WriteInt(L"WinWidth", r.right - r.left);
    settingsKey.WriteInt(L"WinHeight", r.bottom - r.top);
}

DrawingWindow* MainWindow::ActiveDrawWindow() const {
    Form* active = ActiveMdiChild();
    if (!active) return nullptr;
    for (const auto& [hwnd, window] : drawWindows_)
        if (hwnd == active->Handle()) return window;
    return nullptr;
}

void MainWindow::AddDrawWindow(HWND hwnd, DrawingWindow* window) {
    drawWindows_.emplace_back(hwnd, window);
    UpdateMenuItems();
}

void MainWindow::RemoveDrawWindow(HWND hwnd) {
    drawWindows_.erase(std::remove_if(drawWindows_.begin(), drawWindows_.end(),
                                      [hwnd](const auto& e) { return e.first == hwnd; }),
                       drawWindows_.end());
    UpdateMenuItems();
}

POINT MainWindow::NextDrawWindowPlace() const {
    int n = DrawWindowCount() + 1;
    return POINT{(n - 1) * 16, (n - 1) * 16};
}

DrawingWindow* MainWindow::OpenFile(const std::string& path) {
    if (openFileHook) return openFileHook(path);
    // The readers by extension (layered image, bitmap, JPEG, event file) come with the
    // drawing windows; until then no extension opens anything.
    return nullptr;
}

Language MainWindow::ChooseLanguage(const ui::RegKey& settings) {
    bool japanese = true;
    if (settings.ReadBool(L"Japanese", japanese)) return japanese ? langJapanese : langEnglish;
    ui::RegKey international;
    std::wstring lang;
    if (international.Open(L"Control Panel\\International", false) &&
        international.ReadString(L"sLanguage", lang))
        return lang == L"JPN" ? langJapanese : langEnglish;
    return langJapanese;
}

void MainWindow::RunFirstActivation() {
    if (!firstActivation || closing || !Handle()) return;
    // Cleared first: the message box below deactivates and reactivates the application.
    firstActivation = false;
    Language lang = ChooseLanguage(settingsKey);
    SetLanguage(lang);
    menuBar.SetChecked(cmJapaneseItem, lang == langJapanese);
    menuBar.SetChecked(cmEnglishItem, lang == langEnglish);

    if (auto store = ui::CreateRegistryPresetStore()) brush->LoadPreset(*store, bkPen, 1);
    toolWindowsShown = true;

    std::string autosave = ExeFolder + kAutosaveFileName;
    if (FileExists(autosave)) {
        ui::ShowMessageBox(Handle(), L"前回異常終了しましたので、ファイルを復帰します。", L"情報",
                           MB_OK | MB_ICONINFORMATION);
        OpenFile(autosave);
    }
    if (!commandLineFile.empty()) OpenFile(commandLineFile);
    if (Handle()) SetActiveWindow(Handle());
}

void MainWindow::AppActivate() {
    if (firstActivation) RunFirstActivation();
}

void MainWindow::AppDeactivate() {}

void MainWindow::ShowHint() {
    statusBar.SetSimpleText(ui::Application::Get().Hint());
}

void MainWindow::UpdateMenuItems() {
    bool any = DrawWindowCount() > 0;
    for (UINT id : kDocumentItems) menuBar.SetEnabled(id, any);
}

void MainWindow::WindowMenuOpening() {
    const std::pair<UINT, ToolRole> items[] = {{cmToolWinItem, trTools},
                                                {cmColorWinItem, trColor},
                                                {cmBrushWinItem, trBrush},
                                                {cmPreviewWinItem, trPreview},
                                                {cmLayerWinItem, trLayer}};
    for (auto [id, role] : items) {
        ui::Form* f = toolWindows_[role];
        menuBar.SetEnabled(id, f != nullptr);
        menuBar.SetChecked(id, f && f->Visible());
    }
}

void MainWindow::ToggleTool(ToolRole role) {
    if (ui::Form* f = toolWindows_[role]) {
        if (f->Visible())
            f->Hide();
        else
            f->Show();
    }
}

void MainWindow::ShowAllToolItemClick() {
    for (ToolRole role : {trColor, trBrush, trPreview, trLayer})
        if (ui::Form* f = toolWindows_[role]) f->Show();
}

void MainWindow::DefaultToolPosItemClick() {
    for (ToolRole role : {trBrush, trColor, trLayer, trPreview, trTools})
        if (ui::Form* f = toolWindows_[role]) f->SetDefaultPosition();
}

void MainWindow::WindowCascadeItemClick() {
    SendMessageW(MdiClient(), WM_MDICASCADE, 0, 0);
}

void MainWindow::WindowTileItemClick() {
    SendMessageW(MdiClient(), WM_MDITILE, MDITILE_HORIZONTAL, 0);
}

void MainWindow::WindowArrangeItemClick() {
    SendMessageW(MdiClient(), WM_MDIICONARRANGE, 0, 0);
}

void MainWindow::WindowMinimizeItemClick() {
    std::vector<Form*> children = MdiChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->SetWindowState(ui::WindowState::Minimized);
}

void MainWindow::JapaneseItemClick() {
    menuBar.SetChecked(cmJapaneseItem, true);
    menuBar.SetChecked(cmEnglishItem, false);
    SetLanguage(langJapanese);
}

void MainWindow::EnglishItemClick() {
    menuBar.SetChecked(cmJapaneseItem, false);
    menuBar.SetChecked(cmEnglishItem, true);
    SetLanguage(langEnglish);
}

void MainWindow::EventWaitItemClick() {
    eventWait = !menuBar.Checked(cmEventWaitItem);
    menuBar.SetChecked(cmEventWaitItem, eventWait);
}

void MainWindow::ShowShortcutHelp() {
    if (shortcutHelp) shortcutHelp->Show();
}

void MainWindow::ApplyLanguage(int language) {
    for (UINT id = cmFile1; id <= cmN24; ++id)
        if (const wchar_t* text = MenuCaption(id, language)) menuBar.SetCaption(id, text);
    if (Handle()) DrawMenuBar(Handle());
}

LRESULT MainWindow::WMCopyData(const COPYDATASTRUCT* data) {
    std::string path;
    if (!ui::ReadFileHandOver(data, path)) return 0;
    SetCaption(L"OK");
    // Opened from the loop, outside any dialog: the sender is not kept waiting on
    // a dialog, and a command whose dialog is up keeps its own document.
    ui::Application::Get().PostOutsideModal([path] {
        if (mainWindow && mainWindow->Handle() && !mainWindow->closing) mainWindow->OpenFile(path);
    });
    return 1;
}

bool MainWindow::FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_COPYDATA) {
        result = WMCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lp));
        return true;
    }
    return false;
}

void MainWindow::FormClose(ui::CloseAction& action) {
    if (DrawWindowCount() > 0 &&
        ui::ShowMessageBox(Handle(), messageTable.msgCloseApplication, L"Brisolan",
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
        action = ui::CloseAction::None;
        return;
    }
    closing = true;
    settingsKey.WriteBool(L"EventWait", eventWait);
    settingsKey.WriteBool(L"Japanese", menuBar.Checked(cmJapaneseItem));
    SavePlacement();
    action = ui::CloseAction::Free;
}

void MainWindow::FormDestroy() {
    // Everything that uses the brush and the autosave file is gone by now (drawing
    // windows and tool windows go first), so nothing can write the file again.
    std::string autosave = ExeFolder + kAutosaveFileName;
    if (closing && FileExists(autosave)) DeleteFileW(ui::Cp932ToWide(autosave).c_str());
    UnregisterLanguageClient(this);
    ui::Application& app = ui::Application::Get();
    app.onActivate = nullptr;
    app.onDeactivate = nullptr;
    app.onHint = nullptr;
    app.onActiveFormChange = nullptr;
    brush.reset();
    settingsKey.Close();
}

}  // namespace brisolan
