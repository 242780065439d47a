/*
 * The viewer's control panel builds its controls on creation, places itself just left of the
 * playback window, and starts the tracking timers on activation. Folder picks, list clicks and
 * order changes act on the playback window through the global playbackWindow. A 300 ms timer moves
 * the playback window against the panel's right edge while the panel is active and tracking is
 * checked. Closing the panel posts a close of the playback window instead of closing itself.
 * Folder browsing and opening the home page go through replaceable static functions, falling back
 * to the shell when they are empty.
 */
#include "control_panel.h"

#include <shellapi.h>
#include <shlobj.h>

#include "playback_window.h"
#include "ui/app.h"
#include "ui/work_area.h"

namespace brisolan::viewer {

const wchar_t kPanelCaption[] = L"[Bs] Viewer1.1- b13 EN";
const wchar_t kFolderPrompt[] = L"Please select a folder containing WPE files.   ";
const wchar_t kHomePage[] = L"https://www.stellwane.example/brisolan/";

ControlPanel* controlPanel = nullptr;

// Empty by default; PickFolder and OpenHomePage then use the shell directly.
std::function<bool(HWND, std::wstring&)> ControlPanel::ChooseFolder;
std::function<void(const std::wstring&)> ControlPanel::OpenUrl;

namespace {

constexpr int kPanelWidth = 129;
constexpr int kPanelHeight = 342;

}  // namespace

bool BrowseForFolder(HWND owner, std::wstring& folder) {
    // The browser talks to the shell through COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.lpszTitle = kFolderPrompt;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bool chosen = false;
    PIDLIST_ABSOLUTE items = nullptr;
    {
        ui::ModalScope modal;
        items = SHBrowseForFolderW(&bi);
    }
    if (items) {
        wchar_t path[MAX_PATH + 1] = {};
        // False both when the item has no file-system path and when the path comes back empty, so
        // folder is only written for a real folder.
        chosen = SHGetPathFromIDListW(items, path) && path[0];
        if (chosen) folder = path;
        CoTaskMemFree(items);  // the browser's item list is released afterwards
    }
    // Only a successful CoInitializeEx (S_OK or S_FALSE) is balanced; a failed one, such as
    // another apartment mode already set on the thread, takes no reference.
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

ControlPanel::~ControlPanel() {
    // Each global is cleared only while it still points at this panel, so a panel created later
    // stays registered.
    if (controlPanel == this) controlPanel = nullptr;
    if (playbackPanel == this) playbackPanel = nullptr;
}

bool ControlPanel::Create() {
    ui::FormOptions o;
    o.className = PanelClassName;
    o.caption = kPanelCaption;
    o.style = ui::FormStyle::ToolWindow;
    o.clientWidth = kPanelWidth;
    o.clientHeight = kPanelHeight;
    o.sizeable = false;
    o.left = 0;
    o.top = 0;
    // Both globals are set before creation and stay set even when Form::Create fails; the
    // destructor clears them.
    controlPanel = this;
    playbackPanel = this;
    return Form::Create(o);
}

void ControlPanel::FormCreate() {
    HWND h = Handle();
    // The panel paints nothing of its own, and the group box of the list order leaves
    // its inside to the parent: clipping the children out would leave it unpainted.
    SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) & ~WS_CLIPCHILDREN);
    folderButton.Create(h, L"Open folder WPE files", 0, 0, 129, 25);
    folderButton.onClick = [this] { PickFolder(); };
    fileList.Create(h, 0, 25, 128, 153);
    fileList.onClick = [this] { PlaySelectedEntry(); };
    orderChoice.Create(h, L"File list", 2, 180, 125, 56, {L"by date", L"by name"});
    orderChoice.SetItemIndex(0);
    orderChoice.onClick = [this] { ApplyOrder(); };
    slowCheck.Create(h, L"Playing slowly", 6, 238, 120, 18);
    delayLabel.Create(h, L"Next image", 6, 262, 58, 16);
    delayEdit.Create(h, 64, 259, 40, 21, 0, 60, 3);
    delayUnitLabel.Create(h, L"ms", 108, 262, 20, 16);
    trackCheck.Create(h, L"Tracking Window", 6, 282, 120, 18);
    trackCheck.SetChecked(true);
    // The banner sits in the panel's bottom 38 pixels, from y = 342 - 38 = 304.
    banner.Create(h, 0, kPanelHeight - 38, 128, 38);
    banner.cursorNumber = ui::kHandCursor;
    banner.onPaint = [](HDC dc) { PaintBanner(dc, 128, 38); };
    // The home page opens only on a left release inside the banner, so a press dragged off it and
    // released elsewhere does nothing.
    banner.onMouseUp = [this](ui::MouseButton b, unsigned, int x, int y) {
        if (b == ui::MouseButton::Left && x >= 0 && y >= 0 && x < 128 && y < 38) OpenHomePage();
    };
    trackTimer.SetInterval(300);
    trackTimer.onTimer = [this] { KeepPlaybackBeside(); };

    // Beside the playback window, on its left.
    if (playbackWindow && playbackWindow->Handle()) {
        const RECT main = playbackWindow->Bounds();
        const RECT me = Bounds();
        const int width = me.right - me.left;
        // The panel's rectangle with its right edge on the playback window's left edge and the
        // same top, clamped to the work area: with main.left 200 and a 135-wide panel it starts at
        // 65, while with main.left 50 it would start at -85 and is pushed to the area's left,
        // overlapping the playback window.
        const RECT place = ui::KeepOnWorkArea(
            RECT{main.left - width, main.top, main.left, main.top + (me.bottom - me.top)});
        SetBounds(place.left, place.top, place.right - place.left, place.bottom - place.top);
    }
    firstActivation = true;
}

void ControlPanel::FormActivate() {
    RunFirstActivation();
}

void ControlPanel::RunFirstActivation() {
    // Both tracking timers are enabled on every activation, before the once-only part.
    trackTimer.SetEnabled(true);
    if (playbackWindow) playbackWindow->trackTimer.SetEnabled(true);
    if (!firstActivation) return;
    firstActivation = false;
    // firstActivation is already cleared, so a command-line file without the .WPE extension, or
    // with no playback window, is never tried again.
    if (!commandLineFile.empty() && HasWpeExtension(commandLineFile) && playbackWindow)
        playbackWindow->PlaySingleFile(commandLineFile, true);
}

uint32_t ControlPanel::DelayMs() const {
    // The edit's value times 1000, so a value of 2 gives 2000.
    return static_cast<uint32_t>(delayEdit.Value()) * 1000u;
}

void ControlPanel::FormClose(ui::CloseAction& action) {
    // Closing the panel ends the program: the playback window is the main window.
    action = ui::CloseAction::None;
    // action None keeps the panel open; the playback window's Close runs later from the posted
    // task, after the current message is handled.
    ui::Application::Get().Post([] {
        if (playbackWindow && playbackWindow->Handle()) playbackWindow->Close();
    });
}

void ControlPanel::PickFolder() {
    std::wstring folder;
    const bool chosen =
        ChooseFolder ? ChooseFolder(Handle(), folder) : BrowseForFolder(Handle(), folder);
    if (!chosen || !playbackWindow) return;
    // Scanned folders always end in a backslash.
    if (folder.back() != L'\\') folder += L'\\';
    if (!playbackWindow->ScanFolder(folder)) return;
    if (SortedByName())
        playbackWindow->SortByName();
    else
        playbackWindow->SortByDate();
    // A new folder restarts playback: both counters reset, the list and the list box select entry
    // 0, and that entry's file opens.
    playbackWindow->waiting = 0;
    playbackWindow->playing = 0;
    playbackWindow->list.currentIndex = 0;
    fileList.SetItemIndex(0);
    playbackWindow->OpenEventFile(playbackWindow->list.Current().path);
}

void ControlPanel::PlaySelectedEntry() {
    if (playbackWindow) playbackWindow->PlayEntryAt(fileList.ItemIndex());
}

void ControlPanel::ApplyOrder() {
    if (!playbackWindow) return;
    if (SortedByName())
        playbackWindow->SortByName();
    else
        playbackWindow->SortByDate();
}

void ControlPanel::OpenHomePage() {
    if (OpenUrl)
        OpenUrl(kHomePage);
    else
        ShellExecuteW(nullptr, L"open", kHomePage, nullptr, nullptr, SW_SHOWNORMAL);
}

void ControlPanel::KeepPlaybackBeside() {
    if (!playbackWindow || !Handle() || !playbackWindow->Handle()) return;
    // Tracking runs only while the panel itself is active, so a playback window moved while it has
    // the focus is left where it is.
    if (GetActiveWindow() != Handle() || !Tracking()) return;
    const RECT me = Bounds();
    const RECT main = playbackWindow->Bounds();
    ui::MoveOnWorkArea(playbackWindow->Handle(), main, me.right, me.top);
}

// The maker's banner: a dark blue band with the maker's name and the program's.
void ControlPanel::PaintBanner(HDC dc, int w, int h) {
    for (int y = 0; y < h; ++y) {
        // t runs from 0 on the top row to 255 on the bottom one; with h = 38 the last row gets
        // RGB(51, 82, 175).
        const int t = y * 255 / (h - 1);
        HBRUSH b = CreateSolidBrush(RGB(20 + t / 8, 40 + t / 6, 90 + t / 3));
        const RECT row = {0, y, w, y + 1};
        FillRect(dc, &row, b);
        DeleteObject(b);
    }
    SetBkMode(dc, TRANSPARENT);
    // Negative heights ask for a character height in pixels: 16 for the maker's line, 10 for the
    // program's.
    HFONT big =
        CreateFontW(-16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    HFONT small = CreateFontW(-10, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                              DEFAULT_PITCH | FF_SWISS, L"Arial");
    HGDIOBJ old = SelectObject(dc, big);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT top = {0, 2, w, 22};
    DrawTextW(dc, L"Stellwane", -1, &top, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, small);
    SetTextColor(dc, RGB(200, 215, 255));
    RECT bottom = {0, 21, w, h - 2};
    DrawTextW(dc, L"[Bs] Brisolan Viewer", -1, &bottom, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    // The previous font is selected back before both fonts are deleted, so neither is deleted
    // while still selected into dc.
    SelectObject(dc, old);
    DeleteObject(big);
    DeleteObject(small);
}

}  // namespace brisolan::viewer
