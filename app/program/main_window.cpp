#include "program/main_window.h"

#include <algorithm>

#include "brushes/preset_store.h"
#include "commands/main_menu.h"
#include "commands/shortcuts.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "drawing/wintab.h"
#include "filing/document_files.h"
#include "filing/file_opening.h"
#include "model/tool_windows.h"
#include "panels/brush_panel.h"
#include "ui/app.h"
#include "ui/single_instance.h"
#include "ui/system_services.h"
#include "ui/text.h"
#include "ui/work_area.h"

namespace brisolan {

MainWindow::MainWindow(AppModel& model)
    : documents(*this, *this),
      pen(*this, documents, model, tools),
      tick(*this, documents, model, windows, tools),
      shortcuts(documents, model, windows, tools),
      parts{*this, menuBar, settingsKey, model, documents, tick, windows, tools, files},
      files(parts),
      model_(model) {
    documents.onChange = [this] { ActiveFormChanged(); };
    documents.onRemove = [this](DrawingWindow* window) { tick.Forget(window); };
}

MainWindow::~MainWindow() {
    model_.RemoveObserver(this);
}

bool MainWindow::Create() {
    ui::FormOptions o;
    o.className = L"TBsMain";  // a second start finds the running one by this name
    o.caption = L"Brisolan1.1 - b72";
    o.style = ui::FormStyle::MdiFrame;
    o.imeOff = true;
    o.keepAltFromMenu = true;
    return ui::Form::Create(o);
}

void MainWindow::FormCreate() {
    ui::Application& app = ui::Application::Get();
    RegisterCursors();
    app.onActivate = [this] { AppActivate(); };
    app.onHint = [this] { ShowHint(); };
    app.onActiveFormChange = [this] { ActiveFormChanged(); };
    // A stroke open when the application loses the input would never get its pen-up.
    app.onDeactivate = [this] {
        pen.CloseOpenStroke();
        pen.SuspendTablet();
        tick.SetMode(false);
    };
    pen.tablet = std::make_unique<Tablet>();
    pen.StartTablet();
    firstActivation = true;

    BindFileCommands(parts, commands_);
    BindPlaybackCommands(parts, commands_);
    BindWindowCommands(parts, commands_);
    BindSettingsCommands(parts, commands_);
    BindHelpCommands(parts, commands_);
    BindDialogCommands(parts, commands_);
    windows.tabKey = [this] { tick.TabKey(); };
    BindDocumentCommands(parts, commands_);
    BindEditCommands(parts, commands_);
    BindViewCommands(parts, commands_);
    BindNetworkCommands(parts, commands_);
    BuildMainMenu(menuBar, commands_, model_.CurrentLanguage());
    SetMenuBar(&menuBar, menuBar.PopupHandle(cmWindowMenu));
    statusBar.Create(Handle());
    AddBottomBar(statusBar.Handle());
    model_.AddObserver(this);
    ModelChanged(ModelChange::Language);  // the tick of the model's language

    settingsKey.Open(kSettingsPath, true);
    settingsKey.WriteString(L"LastExecute", ui::ProgramPath());
    tick.eventWait = false;
    settingsKey.ReadBool(L"EventWait", tick.eventWait);
    menuBar.SetChecked(cmPlaybackWait, tick.eventWait);
    ApplyPlacement();
    ActiveFormChanged();
    DragAcceptFiles(Handle(), TRUE);
}

void MainWindow::RegisterCursors() {
    ui::Application& app = ui::Application::Get();
    HINSTANCE inst = app.Instance();
    app.SetCursor(5, LoadCursorW(inst, L"PLUS"));
    app.SetCursor(6, LoadCursorW(inst, L"MINUS"));
    app.SetCursor(7, LoadCursorW(inst, L"SPOIT"));
    HCURSOR pen = nullptr;
    std::filesystem::path penFile = std::filesystem::path(ui::ProgramFolder()) / L"MYPOINT.CUR";
    if (FileExists(penFile)) pen = LoadCursorFromFileW(penFile.c_str());
    app.SetCursor(8, pen ? pen : LoadCursorW(inst, L"POINT2"));
    app.SetCursor(9, LoadCursorW(inst, L"DUST"));
    app.SetCursor(10, LoadCursorW(inst, L"FILLING"));
    app.SetCursor(11, LoadCursorW(inst, L"CUTTER"));
    app.SetCursor(12, LoadCursorW(nullptr, IDC_HAND));
    app.SetCursor(13, LoadCursorW(nullptr, IDC_SIZEALL));
    app.SetCursor(14, LoadCursorW(nullptr, IDC_CROSS));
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
    model_.SetLanguage(ChooseLanguage(settingsKey));

    if (auto store = ui::CreateRegistryPresetStore()) {
        model_.CurrentBrush().LoadPreset(*store, bkPen, 1);
        model_.BrushChanged();
    }
    windows.shortcuts = &shortcuts;
    if (windows.brush) {
        windows.brush->SelectBrushTab(TabOfKind(model_.CurrentBrush().kind));
        windows.brush->ShowBrush(model_.CurrentBrush(), true);
    }

    std::filesystem::path autosave = AutosavePath();
    if (FileExists(autosave)) {
        ui::ShowMessageBox(Handle(), L"前回異常終了しましたので、ファイルを復帰します。", L"情報",
                           MB_OK | MB_ICONINFORMATION);
        // The recovered canvas has no file of its own: saving it asks for a name.
        if (DrawingWindow* window = files.OpenFile(autosave); window && window->GetPaper()) {
            window->GetCanvas()->SetName("NONAME");
            window->UpdateCaption();
        }
    }
    if (!commandLineFile.empty()) files.OpenFile(commandLineFile);
    if (Handle()) SetActiveWindow(Handle());
    if (windows.preview) windows.preview->Clear();
}

void MainWindow::AppActivate() {
    pen.StartTablet();
    if (firstActivation) RunFirstActivation();
    if (Handle() && !closing) tick.SetMode(true);
}

void MainWindow::ShowHint() {
    statusBar.SetSimpleText(ui::Application::Get().Hint());
}

void MainWindow::ActiveFormChanged() {
    EnableDocumentCommands(menuBar, documents.Count() > 0);
    const DrawingWindow* active = documents.Active();
    const uint64_t serial = active ? active->Serial() : 0;
    if (serial == toldActive_) return;
    toldActive_ = serial;
    model_.ActiveDocumentChanged();
}

void MainWindow::WindowCreated(HWND hwnd, DrawingWindow& window) {
    documents.Add(hwnd, &window);
}

void MainWindow::WindowDestroyed(HWND hwnd, DrawingWindow& window) {
    pen.Forget(window);
    documents.Remove(hwnd);
}

void MainWindow::ModelChanged(ModelChange change) {
    if (change != ModelChange::Language) return;
    Language language = model_.CurrentLanguage();
    SetMainMenuCaptions(menuBar, language);
    menuBar.SetChecked(cmJapanese, language == langJapanese);
    menuBar.SetChecked(cmEnglish, language == langEnglish);
    if (Handle()) DrawMenuBar(Handle());
}

LRESULT MainWindow::ReceiveFileHandOver(const COPYDATASTRUCT* data) {
    std::wstring wide;  // code page 932 or UTF-16 on the wire, wide here
    if (!ui::ReadFileHandOver(data, wide)) return 0;
    std::filesystem::path path = wide;
    SetCaption(L"OK");
    // Opened now, so that the second start, which waits for this answer, ends once the
    // file is open (its import-size dialog answered, its errors shown). While a dialog
    // or a box is up it opens once that has closed instead: opened inside it, its new
    // window would become the document that the dialog's command then acts on. The
    // sender does not wait for that.
    ui::Application& app = ui::Application::Get();
    if (app.ModalDepth() == 0) {
        if (!closing) files.OpenFile(path);
        return 1;
    }
    // The frame is found again by its handle: it may be gone when the call runs.
    app.PostOutsideModal([frame = Handle(), path] {
        auto* main = dynamic_cast<MainWindow*>(ui::Form::FromHandle(frame));
        if (main && !main->closing) main->files.OpenFile(path);
    });
    return 1;
}

bool MainWindow::FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_COPYDATA) {
        result = ReceiveFileHandOver(reinterpret_cast<const COPYDATASTRUCT*>(lp));
        return true;
    }
    if (msg == WM_DROPFILES) {
        OpenDroppedFiles(parts, reinterpret_cast<HDROP>(wp));
        result = 0;
        return true;
    }
    if (msg == kNetStartMessage) {
        LobbyStart(parts);
        result = 0;
        return true;
    }
    return false;
}

void MainWindow::FormDblClick() {
    if (auto open = commands_.Handler(cmOpenFile)) open();
}

void MainWindow::FormClose(ui::CloseAction& action) {
    if (documents.Count() > 0 &&
        ui::ShowMessageBox(Handle(), model_.Messages().msgCloseApplication, L"Brisolan",
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
        action = ui::CloseAction::None;
        return;
    }
    closing = true;
    settingsKey.WriteBool(L"EventWait", tick.eventWait);
    settingsKey.WriteBool(L"Japanese", model_.CurrentLanguage() == langJapanese);
    SavePlacement();
    action = ui::CloseAction::Free;
}

void MainWindow::FormDestroy() {
    // Everything that writes the autosave file is gone by now (drawing windows and
    // tool windows go first), so nothing can write it again.
    std::filesystem::path autosave = AutosavePath();
    if (closing && FileExists(autosave)) DeleteFileW(autosave.c_str());
    model_.RemoveObserver(this);
    if (toldActive_ != 0) {
        toldActive_ = 0;
        model_.ActiveDocumentChanged();
    }
    ui::Application& app = ui::Application::Get();
    app.onActivate = nullptr;
    app.onHint = nullptr;
    app.onActiveFormChange = nullptr;
    app.onDeactivate = nullptr;
    app.onIdle = nullptr;
    tick.SetMode(false);
    pen.StopTablet();
    settingsKey.Close();
}

}  // namespace brisolan
