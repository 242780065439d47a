/*
 * Builds and runs the control panel, the small tool window that drives the playback window through
 * Form1. Its buttons, list box and radio group turn clicks into calls on Form1 (scanning a folder,
 * sorting, playing an entry). Its 300 ms timer keeps the playback window docked to the panel's
 * right edge. The first activation starts both timers and plays the command-line file once. The
 * two static seams replace the folder browser and the web-page open when they are set, and the
 * shell calls are used otherwise.
 */
#include "viewer_menu.h"

#include <shellapi.h>
#include <shlobj.h>

#include "ui/app.h"
#include "viewer.h"

namespace brisolan::viewer {

const wchar_t kPanelCaption[] = L"[Bs] Viewer1.1- b13 EN";
const wchar_t kFolderPrompt[] = L"Please select a folder containing WPE files.   ";
const wchar_t kHomePage[] = L"https://www.stellwane.example/brisolan/";

TForm2* Form2 = nullptr;

// Empty unless set from outside; Button1Click and Image1Click fall back to the shell when they are
// empty.
std::function<bool(HWND, std::wstring&)> TForm2::ChooseFolder;
std::function<void(const std::wstring&)> TForm2::OpenUrl;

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
        // A pick with no file-system path, or an empty one, counts as cancelled, so a chosen
        // folder is never empty.
        chosen = SHGetPathFromIDListW(items, path) && path[0];
        if (chosen) folder = path;
        CoTaskMemFree(items);  // the browser's item list is released afterwards
    }
    // Uninitialized only when initialization succeeded, which keeps COM balanced on this thread.
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

TForm2::~TForm2() {
    // Cleared only when it still points here, so freeing some other panel leaves the global alone.
    if (Form2 == this) Form2 = nullptr;
}

bool TForm2::Create() {
    ui::FormOptions o;
    o.ClassName = PanelClassName;
    o.Caption = kPanelCaption;
    o.Style = ui::FormStyle::ToolWindow;
    o.ClientWidth = kPanelWidth;
    o.ClientHeight = kPanelHeight;
    o.Sizeable = false;
    o.Left = 0;
    o.Top = 0;
    // Set before the window exists, so code that runs during creation can already reach the panel
    // through Form2.
    Form2 = this;
    return Form::Create(o);
}

void TForm2::FormCreate() {
    HWND h = Handle();
    // The panel paints nothing of its own, and the group box of the list order leaves
    // its inside to the parent: clipping the children out would leave it unpainted.
    SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) & ~WS_CLIPCHILDREN);
    Button1.Create(h, L"Open folder WPE files", 0, 0, 129, 25);
    Button1.OnClick = [this] { Button1Click(); };
    ListBox1.Create(h, 0, 25, 128, 153);
    ListBox1.OnClick = [this] { ListBox1Click(); };
    RadioGroup1.Create(h, L"File list", 2, 180, 125, 56, {L"by date", L"by name"});
    RadioGroup1.SetItemIndex(0);
    RadioGroup1.OnClick = [this] { RadioGroup1Click(); };
    CheckBox1.Create(h, L"Playing slowly", 6, 238, 120, 18);
    Label1.Create(h, L"Next image", 6, 262, 58, 16);
    // The spin value is in seconds; DelayMs turns it into milliseconds.
    SpinEdit1.Create(h, 64, 259, 40, 21, 0, 60, 3);
    Label2.Create(h, L"ms", 108, 262, 20, 16);
    CheckBox2.Create(h, L"Tracking Window", 6, 282, 120, 18);
    CheckBox2.SetChecked(true);
    Image1.Create(h, 0, kPanelHeight - 38, 128, 38);
    Image1.CursorNumber = kHandCursor;
    Image1.OnPaint = [](HDC dc) { PaintBanner(dc, 128, 38); };
    Image1.OnMouseUp = [this](ui::MouseButton b, unsigned, int x, int y) {
        // Acts only on a left release inside the 128 by 38 banner, so a press that is dragged off
        // the banner opens nothing.
        if (b == ui::MouseButton::Left && x >= 0 && y >= 0 && x < 128 && y < 38) Image1Click();
    };
    Timer1.SetInterval(300);
    Timer1.OnTimer = [this] { Timer1Timer(); };

    // Beside the playback window, on its left.
    if (Form1 && Form1->Handle()) {
        const RECT main = Form1->Bounds();
        const RECT me = Bounds();
        // Keeps the panel's size and puts its right edge on the playback window's left edge: with
        // the main window at left 400 and a panel 135 wide, the panel goes to left 265.
        SetBounds(main.left - (me.right - me.left), main.top, me.right - me.left,
                  me.bottom - me.top);
    }
    // Arms the one-time work in RunFirstActivation.
    FirstActivation = true;
}

void TForm2::FormActivate() {
    RunFirstActivation();
}

void TForm2::RunFirstActivation() {
    // Both timers are enabled on every activation; only the part after the check runs once.
    Timer1.SetEnabled(true);
    if (Form1) Form1->Timer1.SetEnabled(true);
    if (!FirstActivation) return;
    FirstActivation = false;
    // The file plays only when it is non-empty and has the event extension, and the play state is
    // kept as it is.
    if (!CommandLineFile.empty() && HasWpeExtension(CommandLineFile) && Form1)
        Form1->PlaySingleFile(CommandLineFile, true);
}

uint32_t TForm2::DelayMs() const {
    // The spin's seconds times 1000, so a value of 3 gives 3000.
    return static_cast<uint32_t>(SpinEdit1.Value()) * 1000u;
}

void TForm2::FormClose(ui::CloseAction& action) {
    // Closing the panel ends the program: the playback window is the main window.
    action = ui::CloseAction::None;
    ui::Application::Get().Post([] {
        if (Form1 && Form1->Handle()) Form1->Close();
    });
}

void TForm2::Button1Click() {
    std::wstring folder;
    const bool chosen =
        ChooseFolder ? ChooseFolder(Handle(), folder) : BrowseForFolder(Handle(), folder);
    if (!chosen || !Form1) return;
    // ScanFolder needs the trailing separator.
    if (folder.back() != L'\\') folder += L'\\';
    // Nothing changes when the folder holds no event file.
    if (!Form1->ScanFolder(folder)) return;
    if (SortedByName())
        Form1->SortByName();
    else
        Form1->SortByDate();
    // Playback state is reset and the first entry of the freshly sorted list is opened.
    Form1->Waiting = 0;
    Form1->Playing = 0;
    Form1->List.CurrentIndex = 0;
    ListBox1.SetItemIndex(0);
    Form1->OpenEventFile(Form1->List.Current().Path);
}

void TForm2::ListBox1Click() {
    if (Form1) Form1->PlayEntry(ListBox1.ItemIndex());
}

void TForm2::RadioGroup1Click() {
    if (!Form1) return;
    if (SortedByName())
        Form1->SortByName();
    else
        Form1->SortByDate();
}

void TForm2::Image1Click() {
    if (OpenUrl)
        OpenUrl(kHomePage);
    else
        ShellExecuteW(nullptr, L"open", kHomePage, nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm2::Timer1Timer() {
    if (!Form1 || !Handle() || !Form1->Handle()) return;
    // Docks only while the panel is the active window and tracking is checked, so moving the
    // playback window by itself is not undone.
    if (GetActiveWindow() != Handle() || !Tracking()) return;
    const RECT me = Bounds();
    const RECT main = Form1->Bounds();
    const int width = me.right - me.left;
    // Moves the playback window only when it is off the panel's right edge, without resizing it,
    // changing its stacking order or activating it.
    if (main.left != me.left + width || main.top != me.top)
        SetWindowPos(Form1->Handle(), nullptr, me.left + width, me.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The maker's banner: a dark blue band with the maker's name and the program's.
void TForm2::PaintBanner(HDC dc, int w, int h) {
    for (int y = 0; y < h; ++y) {
        // Spreads the rows over 0 to 255: with h 38, row 0 gives RGB(20,40,90) and row 37 gives t
        // 255, RGB(51,82,175).
        const int t = y * 255 / (h - 1);
        HBRUSH b = CreateSolidBrush(RGB(20 + t / 8, 40 + t / 6, 90 + t / 3));
        const RECT row = {0, y, w, y + 1};
        FillRect(dc, &row, b);
        DeleteObject(b);
    }
    SetBkMode(dc, TRANSPARENT);
    HFONT big =
        CreateFontW(-16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    HFONT small = CreateFontW(-10, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                              DEFAULT_PITCH | FF_SWISS, L"Arial");
    // The old font is kept and put back before both fonts are deleted, so no deleted font stays
    // selected in the DC.
    HGDIOBJ old = SelectObject(dc, big);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT top = {0, 2, w, 22};
    DrawTextW(dc, L"Stellwane", -1, &top, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, small);
    SetTextColor(dc, RGB(200, 215, 255));
    RECT bottom = {0, 21, w, h - 2};
    DrawTextW(dc, L"[Bs] Brisolan Viewer", -1, &bottom, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    DeleteObject(big);
    DeleteObject(small);
}

}  // namespace brisolan::viewer
