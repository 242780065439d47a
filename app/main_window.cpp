/*
 * Runs the main MDI frame's life: creating it, start-up work at the first activation, following
 * the model's language, taking file names handed over by a second start, and closing. FormCreate
 * binds the command handlers before building the menu, because the menu takes its handlers from
 * them. It then registers with the model, reads the saved settings and restores the frame's
 * placement. The drawing windows are tracked by HWND, and each add or removal refreshes the
 * document commands and the model's active document. FormClose saves settings and placement, and
 * FormDestroy deletes the autosave file only after an accepted close.
 */
#include "main_window.h"

#include <algorithm>

#include "main_menu.h"
#include "preset_store.h"
#include "ui/app.h"
#include "ui/seams.h"
#include "ui/single_instance.h"
#include "ui/text.h"
#include "ui/work_area.h"

namespace brisolan {

// Both spellings are fixed: the settings key and the autosave file outlive the program.
const wchar_t kSettingsPath[] = L"Software\\Stellwane\\Brisolan";
const wchar_t kAutosaveFileName[] = L"$$$tmp.wpb";
std::filesystem::path ExeFolder;
// The one frame, reached by posted work that may run after the frame is gone; the destructor
// clears it.
MainWindow* mainWindow = nullptr;

namespace {

bool FileExists(const std::filesystem::path& path) {
    // A directory with the name counts as absent, so a folder never passes for the autosave file
    // or a cursor file.
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

MainWindow::MainWindow(AppModel& model) : model_(model) {
    // Set when constructed, so the global points at the frame before Create runs.
    mainWindow = this;
}

MainWindow::~MainWindow() {
    model_.RemoveObserver(this);
    // Cleared only when this object is the one recorded, so an older frame's teardown cannot clear
    // a newer frame's pointer.
    if (mainWindow == this) mainWindow = nullptr;
}

bool MainWindow::Create() {
    ui::FormOptions o;
    o.className = L"TBsMain";  // a second start finds the running one by this name
    o.caption = L"Brisolan1.1 - b72";
    o.style = ui::FormStyle::MdiFrame;
    o.imeOff = true;
    return ui::Form::Create(o);
}

void MainWindow::FormCreate() {
    ui::Application& app = ui::Application::Get();
    ExeFolder = ui::ProgramFolder();
    RegisterCursors();
    app.onActivate = [this] { AppActivate(); };
    app.onHint = [this] { ShowHint(); };
    app.onActiveFormChange = [this] { ActiveFormChanged(); };
    firstActivation = true;

    // The handlers must be bound before BuildMainMenu, which looks each handler up in commands_.
    BindFileCommands(*this, commands_);
    BindPlaybackCommands(*this, commands_);
    BindWindowCommands(*this, commands_);
    BindSettingsCommands(*this, commands_);
    BindHelpCommands(*this, commands_);
    BuildMainMenu(menuBar, commands_, model_.CurrentLanguage());
    SetMenuBar(&menuBar, menuBar.PopupHandle(cmWindowMenu));
    statusBar.Create(Handle());
    AddBottomBar(statusBar.Handle());
    // Registered before the call below, which applies the current language's captions and the
    // Japanese and English check marks.
    model_.AddObserver(this);
    ModelChanged(ModelChange::Language);  // the tick of the model's language

    settingsKey.Open(kSettingsPath, true);
    settingsKey.WriteString(L"LastExecute", ui::ProgramPath());
    eventWait = false;
    // eventWait is set to false before the read, so false stands when the key has no value.
    settingsKey.ReadBool(L"EventWait", eventWait);
    menuBar.SetChecked(cmPlaybackWait, eventWait);
    ApplyPlacement();
    ActiveFormChanged();
}

void MainWindow::RegisterCursors() {
    ui::Application& app = ui::Application::Get();
    HINSTANCE inst = app.Instance();
    app.SetCursor(5, LoadCursorW(inst, L"PLUS"));
    app.SetCursor(6, LoadCursorW(inst, L"MINUS"));
    app.SetCursor(7, LoadCursorW(inst, L"SPOIT"));
    HCURSOR pen = nullptr;
    std::filesystem::path penFile = ExeFolder / L"MYPOINT.CUR";
    if (FileExists(penFile)) pen = LoadCursorFromFileW(penFile.c_str());
    // A MYPOINT.CUR in the program folder replaces the built-in pen cursor. If the file is missing
    // or fails to load, the built-in one is used.
    app.SetCursor(8, pen ? pen : LoadCursorW(inst, L"POINT2"));
    app.SetCursor(9, LoadCursorW(inst, L"DUST"));
    app.SetCursor(10, LoadCursorW(inst, L"FILLING"));
    app.SetCursor(11, LoadCursorW(inst, L"CUTTER"));
    app.SetCursor(12, LoadCursorW(nullptr, IDC_HAND));
    app.SetCursor(13, LoadCursorW(nullptr, IDC_SIZEALL));
    app.SetCursor(14, LoadCursorW(nullptr, IDC_CROSS));
}

void MainWindow::ApplyPlacement() {
    // True before the read, so a first run with no saved value opens maximised.
    bool maximized = true;
    settingsKey.ReadBool(L"Maximized", maximized);
    if (maximized) {
        SetWindowState(ui::WindowState::Maximized);
        return;
    }
    SetWindowState(ui::WindowState::Normal);
    WINDOWPLACEMENT wp = {};
    // GetWindowPlacement needs length set; the normal rectangle it returns is the default for any
    // value that was not saved.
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
    // Each edge may start only within the first three quarters of the full-screen area. For
    // example, with cx = 1600 a saved left of 1300 is above 1200 and becomes 0.
    if (left > (cx / 4) * 3) left = 0;
    if (top > (cy / 4) * 3) top = 0;
    width = std::min(width, 5000);
    height = std::min(height, 5000);
    wp.rcNormalPosition = RECT{left, top, left + width, top + height};
    // Applying the placement hidden keeps the window from showing before its state is complete.
    wp.showCmd = SW_HIDE;
    SetWindowPlacement(Handle(), &wp);
    // A place saved on a larger screen (or another monitor) still shows the whole
    // window, caption buttons included.
    ui::KeepWindowOnWorkArea(Handle());
}

void MainWindow::SavePlacement() {
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    GetWindowPlacement(Handle(), &wp);
    // A minimised window keeps its normal place (and whether it comes back maximised):
    // its current rectangle is only the icon's.
    bool maximized =
        IsZoomed(Handle()) || (IsIconic(Handle()) && (wp.flags & WPF_RESTORETOMAXIMIZED));
    // When maximised only the flag is written, so the last saved normal rectangle stays for the
    // next non-maximised start.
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
    // Non-drawing MDI children, and drawing windows not registered here, give null.
    Form* active = ActiveMdiChild();
    if (!active) return nullptr;
    for (const auto& [hwnd, window] : drawWindows_)
        if (hwnd == active->Handle()) return window;
    return nullptr;
}

void MainWindow::AddDrawWindow(HWND hwnd, DrawingWindow* window) {
    drawWindows_.emplace_back(hwnd, window);
    // Refreshes the document commands and the model's active document after the change.
    ActiveFormChanged();
}

void MainWindow::RemoveDrawWindow(HWND hwnd) {
    // Removes every entry with that HWND; an unknown HWND changes nothing but still refreshes.
    drawWindows_.erase(std::remove_if(drawWindows_.begin(), drawWindows_.end(),
                                      [hwnd](const auto& e) { return e.first == hwnd; }),
                       drawWindows_.end());
    ActiveFormChanged();
}

POINT MainWindow::NextDrawWindowPlace() const {
    int n = DrawWindowCount() + 1;
    // Each new window is offset 16 pixels down and right per window already open. For example,
    // with 2 open n is 3, giving (32, 32).
    return POINT{(n - 1) * 16, (n - 1) * 16};
}

DrawingWindow* MainWindow::OpenFile(const std::filesystem::path& path) {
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
    // The system key is opened read-only. Any value other than "JPN", empty included, selects
    // English.
    if (international.Open(L"Control Panel\\International", false) &&
        international.ReadString(L"sLanguage", lang))
        return lang == L"JPN" ? langJapanese : langEnglish;
    return langJapanese;
}

void MainWindow::RunFirstActivation() {
    if (!firstActivation || closing || !Handle()) return;
    // Cleared first: the message box below deactivates and reactivates the application.
    firstActivation = false;
    // SetLanguage tells every observer, so this frame's captions and check marks follow too.
    model_.SetLanguage(ChooseLanguage(settingsKey));

    if (auto store = ui::CreateRegistryPresetStore()) {
        // Loads preset 1 of the pen into the current brush, then tells the brush windows through
        // BrushChanged.
        model_.CurrentBrush().LoadPreset(*store, bkPen, 1);
        model_.BrushChanged();
    }

    std::filesystem::path autosave = ExeFolder / kAutosaveFileName;
    // FormDestroy deletes this file after an accepted close, so finding it here means the last run
    // ended without one. It is offered for recovery before the command-line file opens.
    if (FileExists(autosave)) {
        ui::ShowMessageBox(Handle(), L"前回異常終了しましたので、ファイルを復帰します。", L"情報",
                           MB_OK | MB_ICONINFORMATION);
        OpenFile(autosave);
    }
    if (!commandLineFile.empty()) OpenFile(commandLineFile);
    // Brings the frame back to the front after the message box and any windows just opened.
    if (Handle()) SetActiveWindow(Handle());
}

void MainWindow::AppActivate() {
    // Later activations do nothing; RunFirstActivation clears the flag itself.
    if (firstActivation) RunFirstActivation();
}

void MainWindow::ShowHint() {
    statusBar.SetSimpleText(ui::Application::Get().Hint());
}

void MainWindow::ActiveFormChanged() {
    // Document commands are enabled whenever any drawing window exists, even when the active MDI
    // child is not one.
    EnableDocumentCommands(menuBar, DrawWindowCount() > 0);
    model_.SetActiveDocument(ActiveDrawWindow());
}

void MainWindow::ModelChanged(ModelChange change) {
    if (change != ModelChange::Language) return;
    Language language = model_.CurrentLanguage();
    SetMainMenuCaptions(menuBar, language);
    menuBar.SetChecked(cmJapanese, language == langJapanese);
    menuBar.SetChecked(cmEnglish, language == langEnglish);
    // Redraws the bar so new captions show; during FormCreate the handle may not exist yet.
    if (Handle()) DrawMenuBar(Handle());
}

LRESULT MainWindow::ReceiveFileHandOver(const COPYDATASTRUCT* data) {
    std::wstring wide;  // code page 932 or UTF-16 on the wire, wide here
    // Returning 0 tells the sender the data was not taken; 1 below means it was.
    if (!ui::ReadFileHandOver(data, wide)) return 0;
    std::filesystem::path path = wide;
    SetCaption(L"OK");
    // Opened from the loop, outside any dialog: the sender is not kept waiting on
    // a dialog, and a command whose dialog is up keeps its own document.
    ui::Application::Get().PostOutsideModal([path] {
        // Rechecked when the posted work runs, because the frame may have been destroyed or begun
        // closing since the message came.
        if (mainWindow && mainWindow->Handle() && !mainWindow->closing) mainWindow->OpenFile(path);
    });
    return 1;
}

bool MainWindow::FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_COPYDATA) {
        result = ReceiveFileHandOver(reinterpret_cast<const COPYDATASTRUCT*>(lp));
        return true;
    }
    // Messages other than WM_COPYDATA return false and take the form's default handling.
    return false;
}

void MainWindow::FormClose(ui::CloseAction& action) {
    // Asks only when drawing windows are open; any answer but Yes cancels the close and keeps the
    // application running.
    if (DrawWindowCount() > 0 &&
        ui::ShowMessageBox(Handle(), messageTable.msgCloseApplication, L"Brisolan",
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
        action = ui::CloseAction::None;
        return;
    }
    // Set before settings are saved so that posted opens and a late first activation do nothing
    // while shutting down.
    closing = true;
    settingsKey.WriteBool(L"EventWait", eventWait);
    settingsKey.WriteBool(L"Japanese", model_.CurrentLanguage() == langJapanese);
    SavePlacement();
    action = ui::CloseAction::Free;
}

void MainWindow::FormDestroy() {
    // Everything that writes the autosave file is gone by now (drawing windows and
    // tool windows go first), so nothing can write it again.
    std::filesystem::path autosave = ExeFolder / kAutosaveFileName;
    // Only an accepted close deletes the file; a destroy without one leaves it for recovery at the
    // next start.
    if (closing && FileExists(autosave)) DeleteFileW(autosave.c_str());
    model_.RemoveObserver(this);
    model_.SetActiveDocument(nullptr);
    ui::Application& app = ui::Application::Get();
    // Clears the application's callbacks, which capture this frame and must not be called into it
    // after destruction.
    app.onActivate = nullptr;
    app.onHint = nullptr;
    app.onActiveFormChange = nullptr;
    settingsKey.Close();
}

}  // namespace brisolan
