/*
 * The viewer's main window. It plays each event file of its play list on a fresh paper, one record
 * per idle pass, lays out its own two scroll bars and grey margins through LayoutView, and zooms
 * and pans the view. OpenEventFile reads a file whole, loads it into a TEventPacket and applies
 * its first record. AppIdle then calls StepPlayback until the end record, waits the panel's delay
 * and opens the next entry. Paper, Stroke and Packet are replaced together for each file, and the
 * scroll-bar positions are the state every layout starts from.
 */
#include "viewer.h"

#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "event_packet.h"
#include "keys.h"
#include "numeric.h"
#include "paper.h"
#include "stroke.h"
#include "ui/app.h"
#include "ui/seams.h"
#include "ui/single_instance.h"
#include "ui/text.h"
#include "view.h"
#include "viewer_menu.h"

namespace brisolan::viewer {

const wchar_t kViewerTitle[] = L"[Bs] Viewer1.1";
const wchar_t kViewerClass[] = L"TForm1";
const wchar_t* PlaybackClassName = kViewerClass;
const wchar_t* PanelClassName = L"TForm2";

// Set in Create before Form::Create runs, and cleared by the destructor only if it still names
// that window.
TForm1* Form1 = nullptr;

namespace {

// Event files above this size are refused: the byte buffer's positions are 32-bit.
constexpr uint64_t kMaxEventFileBytes = uint64_t{1} << 30;
// Side of the placeholder paper shown before any file plays.
constexpr int32_t kNewPaperSide = 256;
// Compared with the key code in FormKeyDown, together with Ctrl, to zoom in and out.
constexpr WORD kKeyPadPlus = 107;
constexpr WORD kKeyPadMinus = 109;

// FILETIME counts 100 ns from 1601; the play list keeps days from 1899-12-30.
double FileTimeToDays(const FILETIME& ft) {
    // Example: a tick count worth 109205 days gives 0, and one more day's worth of ticks gives
    // 1.0.
    const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    constexpr double kTicksPerDay = 864000000000.0;
    constexpr double kDaysFrom1601To1899 = 109205.0;
    return static_cast<double>(ticks) / kTicksPerDay - kDaysFrom1601To1899;
}

// The whole file, read through the wide API so that any path the shell gives works.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& data) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    // A size that cannot be read, or one above the cap, fails before anything is allocated. A file
    // of 0 bytes reads as empty data and succeeds.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 &&
              static_cast<uint64_t>(size.QuadPart) <= kMaxEventFileBytes;
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (ok && done < data.size()) {
            DWORD got = 0;
            // Each call reads at most 16 MiB, so the count fits the DWORD that ReadFile takes. A
            // read of 0 bytes before the full size counts as a failure and ends the loop.
            const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 24));
            ok = ReadFile(h, data.data() + done, want, &got, nullptr) && got > 0;
            done += got;
        }
    }
    // The handle is closed on every path once it was opened. On failure, data may hold a partial
    // read.
    CloseHandle(h);
    return ok;
}

}  // namespace

// 0 when the attributes cannot be read.
double FileTimeOf(const std::wstring& Path) {
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &fa)) return 0;
    return FileTimeToDays(fa.ftLastWriteTime);
}

TForm1::TForm1() = default;

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

// The place and client size are fixed starting values. A background of -1 leaves all filling to
// FormPaint, which paints the margins and the paper.
bool TForm1::Create() {
    ui::FormOptions o;
    o.ClassName = PlaybackClassName;
    o.Caption = kViewerTitle;
    o.Left = 200;
    o.Top = 80;
    o.ClientWidth = 640;
    o.ClientHeight = 480;
    o.Background = -1;  // the window paints its margins and the paper itself
    o.KeepAltFromMenu = true;
    Form1 = this;
    return Form::Create(o);
}

void TForm1::FormCreate() {
    DragAcceptFiles(Handle(), TRUE);
    ScrollBar1.Create(Handle(), false);
    ScrollBar2.Create(Handle(), true);
    // Both bars call UpdateView after the user scrolls them, so every scroll lays the view out
    // again from their positions.
    ScrollBar1.OnScroll = [this] { UpdateView(); };
    ScrollBar2.OnScroll = [this] { UpdateView(); };
    Timer1.SetInterval(300);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    ui::Application::Get().SetCursor(kHandCursor, LoadCursorW(nullptr, IDC_HAND));

    Waiting = 0;
    FinishTime = 0;
    List.Clear();
    NewPaper();
    // A placeholder paper, so that layout and paint have a paper before any file opens.
    Paper->NewPaper("NONAME", kNewPaperSide, kNewPaperSide);
    Stroke = std::make_unique<TStroke>();
    Packet = std::make_unique<TEventPacket>();
    Playing = 0;
    Panning = 0;
    // The positions are set before the first layout, which clamps them.
    CentreScrollBars();
    RedrawImage();
    UpdateView();
    // From here on, every idle pass runs AppIdle until FormDestroy or ReportCorrupted removes the
    // hook.
    ui::Application::Get().OnIdle = [this](bool& done) { AppIdle(done); };
}

void TForm1::FormDestroy() {
    ui::Application& app = ui::Application::Get();
    // The hook goes first, so that no idle pass runs on the packet, stroke or paper released
    // below.
    app.OnIdle = nullptr;
    Timer1.SetEnabled(false);
    if (Handle()) DragAcceptFiles(Handle(), FALSE);
    Packet.reset();
    Stroke.reset();
    Paper.reset();
}

void TForm1::NewPaper() {
    Paper = std::make_unique<TPaper>();
}

// ---- Opening and playing -------------------------------------------------------------

bool TForm1::OpenEventFile(const std::wstring& Path) {
    Panning = 0;
    // While a file plays, a new open is ignored and reported as success. Callers that want a
    // restart clear Playing first, as PlaySingleFile, TakeDroppedFiles and PlayEntry do.
    if (Playing) return true;

    // Paper, packet and stroke are all new for each file, so none of the previous file's state
    // carries over.
    NewPaper();
    Packet = std::make_unique<TEventPacket>();
    std::vector<uint8_t> data;
    // A failed read, a size over the cap, or a packet that rejects the bytes ends in
    // ReportCorrupted, which closes the window; false tells the caller to stop.
    if (!ReadWholeFile(Path, data) || !Packet->LoadFromMemory(data.data(), data.size())) {
        ReportCorrupted(Path);
        return false;
    }
    data = {};
    Paper->SetPreviewOff(1);
    Stroke = std::make_unique<TStroke>();
    // The first record sizes the paper. A file whose first record cannot size one
    // (evNewPaperAlt, a size outside 1..6399) passes validation but cannot be played.
    uint16_t code = 0;
    bool refresh = false;
    TWinPaintWindow window(Handle());
    const bool ok = Paper->ApplyEvent(*Packet, *Stroke, code, refresh, &window);
    if (!ok || !Paper->HasLayers()) {
        ReportCorrupted(Path);
        return false;
    }
    // The zoom is fitted to the new paper only while the window is in its normal state; otherwise
    // the current scale stays.
    if (State() == ui::WindowState::Normal) {
        TWinViewWindow view(Handle(), ScrollBar1.Handle(), ScrollBar2.Handle());
        Paper->View().FitWindow(Paper->Width(), Paper->Height(), view);
    }
    // Centred before the view is laid out, so that the first strokes are painted where
    // the paper shows.
    CentreScrollBars();
    RedrawImage();
    UpdateView();
    // Playing is set only after the first record succeeded. StartTime feeds the caption's clock,
    // and LastStepTime spaces the slow steps.
    Playing = 1;
    StartTime = LastStepTime = ui::Now();
    SetPlayingCaption(StartTime, true);
    return true;
}

// Playing and Waiting are cleared before the modal box, so idle passes while it shows neither step
// nor advance. The hook is removed after the box, and then the window closes.
void TForm1::ReportCorrupted(const std::wstring& Path) {
    Playing = 0;
    Waiting = 0;
    ui::ShowMessageBox(Handle(),
                       L"File corrupted   "
                       L" <" +
                           Path + L">",
                       L"Error", MB_OK | MB_ICONERROR);
    ui::Application::Get().OnIdle = nullptr;
    Close();
}

void TForm1::AppIdle(bool& Done) {
    Done = false;  // a busy loop: the next pass follows at once
    if (!Handle() || !Paper) return;
    if (Waiting) {
        const uint32_t delay = Form2 ? Form2->DelayMs() : 0;
        // Unsigned subtraction keeps the wait right across a wrap of the millisecond clock.
        // Example: with delay 500, FinishTime 1000 and Now 1300, 300 < 500, so the pass returns.
        if (ui::Now() - FinishTime < delay) return;
        Waiting = 0;
        // An empty list ends the wait without playing anything more.
        if (List.Empty()) return;
        // Advance wraps from the last entry to the first, so the list plays round and round. The
        // panel's list box follows the current entry.
        List.Advance();
        if (Form2) Form2->ListBox1.SetItemIndex(List.CurrentIndex);
        // After a failed open the window is closing, so nothing more runs in this pass.
        if (!OpenEventFile(List.Current().Path)) return;
    }
    // Panning runs before the step, so a drag moves the view even while a file plays.
    if (Panning) PanStep();
    if (Playing) StepPlayback();
}

void TForm1::StepPlayback() {
    uint32_t now = ui::Now();
    if (Form2 && Form2->PlayingSlowly()) {
        // Slow play lets at most one record through per kSlowStepMs; the passes in between return
        // at once.
        if (now - LastStepTime < kSlowStepMs) return;
        LastStepTime = now;
    }
    uint16_t code = 0xFFFF;
    bool refresh = false;
    TWinPaintWindow window(Handle());
    Playing = Paper->ApplyEvent(*Packet, *Stroke, code, refresh, &window) ? 1 : 0;
    SetPlayingCaption(ui::Now(), false);
    // A refresh asked for by ApplyEvent refits, recomposes and repaints the whole view.
    if (refresh) RefreshView(true);
    if (!Playing) {
        // A record the paper refuses is a broken file, reported like one that does not
        // load; only the end record ends a file normally.
        if (code != evEnd) {
            // An invalid current index reports an empty path rather than reading outside the list.
            ReportCorrupted(List.Valid(List.CurrentIndex) ? List.Current().Path : std::wstring());
            return;
        }
        now = ui::Now();
        SetCaption(ui::Cp932ToWide(Paper->GetCaption()) + L" : <Exit file play   : " +
                   std::to_wstring(now - StartTime) + L"[ms]>");
        // Waiting hands over to AppIdle, which opens the next entry once the panel's delay has
        // passed since FinishTime.
        Waiting = 1;
        FinishTime = now;
    }
}

void TForm1::SetPlayingCaption(uint32_t Now, bool Force) {
    // Example: with CaptionInterval 33, calls 10 and 30 ms after the last caption write nothing
    // and one at 40 writes. Force skips the check.
    if (!Force && CaptionInterval && Now - lastCaptionTime_ < CaptionInterval) return;
    lastCaptionTime_ = Now;
    const int32_t percent = TruncToInt(Packet->Progress());
    SetCaption(ui::Cp932ToWide(Paper->GetCaption()) + L" : <Playing at     :" +
               std::to_wstring(percent) + L"[%] : " + std::to_wstring(Now - StartTime) + L"[ms]>");
}

// ---- Play list -----------------------------------------------------------------------

bool TForm1::ScanFolder(const std::wstring& Folder) {
    WIN32_FIND_DATAW fd;
    // Folder must end with its separator, because the pattern is appended to it directly.
    HANDLE h = FindFirstFileW((Folder + L"*.wpe").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Entries gather in a separate list, so a folder with no event file leaves List as it was.
    TPlayList found;
    do {
        // Folders named like event files, and the short-name matches of longer
        // extensions (x.wpex), are no event files.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!HasWpeExtension(fd.cFileName)) continue;
        const std::wstring path = Folder + fd.cFileName;
        // Each entry takes the wide path, the path as ui::WideToCp932 converts it, and the write
        // time from the search itself. Add refusing at kMaxFolderEntries ends the scan.
        if (!found.Add(TPlayEntry{path, ui::WideToCp932(path), FileTimeToDays(fd.ftLastWriteTime)},
                       kMaxFolderEntries))
            break;
    } while (FindNextFileW(h, &fd));
    // The search handle is closed whether the loop ran out or broke at the limit.
    FindClose(h);
    if (found.Empty()) return false;
    List = std::move(found);
    ShowList();
    return true;
}

void TForm1::SortByName() {
    // A list of one entry has no order to change, so the list-box refill is skipped too.
    if (List.Count() <= 1) return;
    List.SortByName();
    ShowList();
}

void TForm1::SortByDate() {
    if (List.Count() <= 1) return;
    List.SortByDate();
    ShowList();
}

void TForm1::ShowList() {
    if (!Form2) return;
    // One redraw for the whole list: a visible list box redrawn per added name takes
    // seconds for a folder of thousands of files.
    HWND box = Form2->ListBox1.Handle();
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    Form2->ListBox1.Clear();
    for (const std::wstring& name : List.FileNames()) Form2->ListBox1.Add(name);
    // The selection is set after the names are filled, so it follows the current entry.
    Form2->ListBox1.SetItemIndex(List.CurrentIndex);
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    // Redraw was off while filling, so the box is invalidated once to paint everything.
    InvalidateRect(box, nullptr, TRUE);
}

bool TForm1::PlaySingleFile(const std::wstring& Path, bool KeepPlayState) {
    // The list shrinks to this one file. With KeepPlayState a file already playing keeps playing,
    // because OpenEventFile ignores opens while Playing is set.
    List.SetSingle(Path, ui::WideToCp932(Path));
    ShowList();
    if (!KeepPlayState) {
        Playing = 0;
        Waiting = 0;
    }
    return OpenEventFile(Path);
}

void TForm1::TakeDroppedFiles(const std::vector<std::wstring>& Files) {
    ui::WaitCursor wait;
    // The list box is emptied while the drop is read under the wait cursor. ShowList refills it on
    // both paths below.
    if (Form2) Form2->ListBox1.Clear();
    TPlayList dropped;
    // Only the first kMaxDropFiles names are looked at, event files or not. A drop of 40 files
    // whose event files all come after the 32nd therefore yields none.
    for (size_t i = 0; i < Files.size() && i < static_cast<size_t>(kMaxDropFiles); ++i) {
        if (!HasWpeExtension(Files[i])) continue;
        dropped.Add(TPlayEntry{Files[i], ui::WideToCp932(Files[i]), FileTimeOf(Files[i])},
                    kMaxDropFiles);
    }
    // A drop without event files leaves the play list and the playback as they were;
    // the list box shows the list again.
    if (dropped.Empty()) {
        ShowList();
        return;
    }
    List = std::move(dropped);
    // The drop is sorted in the panel's chosen order, or by date when there is no panel.
    List.Sort(Form2 && Form2->SortedByName() ? ListOrder::ByName : ListOrder::ByDate);
    List.CurrentIndex = 0;
    ShowList();
    // Both flags are cleared so that the open below replaces whatever was playing.
    Waiting = 0;
    Playing = 0;
    OpenEventFile(List.Current().Path);
}

void TForm1::PlayEntry(int32_t Index) {
    // A click on an entry restarts playback there; an index outside the list does nothing.
    if (!List.Valid(Index)) return;
    Waiting = 0;
    Playing = 0;
    List.CurrentIndex = Index;
    OpenEventFile(List.Current().Path);
}

// ---- Messages ------------------------------------------------------------------------

bool TForm1::FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_DROPFILES) {
        WMDropFiles(reinterpret_cast<HDROP>(wp));
        result = 0;
        return true;
    }
    if (msg == WM_COPYDATA) {
        WMCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lp));
        // The hand-over is answered with 1 even when WMCopyData refuses the path.
        result = 1;
        return true;
    }
    return false;
}

void TForm1::WMDropFiles(HDROP Drop) {
    std::vector<std::wstring> files;
    // Called with 0xFFFFFFFF, DragQueryFileW returns the count of files.
    const UINT n = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n && i < static_cast<UINT>(kMaxDropFiles); ++i) {
        const UINT len = DragQueryFileW(Drop, i, nullptr, 0);
        // The length comes first; the buffer is one longer for the terminator, and the string is
        // cut to the length actually read.
        std::wstring name(len + 1, L'\0');
        name.resize(DragQueryFileW(Drop, i, name.data(), len + 1));
        files.push_back(name);
    }
    // The drop is released before its files are handled.
    DragFinish(Drop);
    TakeDroppedFiles(files);
}

void TForm1::WMCopyData(const COPYDATASTRUCT* Data) {
    std::string path;
    if (!ui::ReadFileHandOver(Data, path)) return;
    // The handed-over path arrives narrow and is converted with ui::Cp932ToWide; a path without
    // the .WPE extension is ignored.
    const std::wstring wide = ui::Cp932ToWide(path);
    if (!HasWpeExtension(wide)) return;
    PlaySingleFile(wide, false);
}

void TForm1::FormDblClick() {
    ui::FileDialogRequest request;
    request.DefaultExt = L"wpe";
    request.Filter = L"[Bs] イベント (*.wpe)|*.wpe";
    std::wstring chosen;
    // A chosen file restarts playback as a one-file list; a cancelled dialog changes nothing.
    if (ui::RunFileDialog(Handle(), request, chosen)) PlaySingleFile(chosen, false);
}

void TForm1::Timer1Timer() {
    if (!Form2 || !Handle() || !Form2->Handle()) return;
    if (GetActiveWindow() != Handle() || !Form2->Tracking()) return;
    const RECT me = Bounds();
    const RECT panel = Form2->Bounds();
    const int panelWidth = panel.right - panel.left;
    // While this window is active and the panel asks for tracking, the panel's right edge is put
    // against this window's left edge at the same top. It moves only when it is not there already,
    // so ticks with nothing to do make no window call.
    if (panel.left != me.left - panelWidth || panel.top != me.top)
        SetWindowPos(Form2->Handle(), nullptr, me.left - panelWidth, me.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The view ------------------------------------------------------------------------

TViewInput TForm1::ViewInput() const {
    // The layout always starts from the bars' stored positions, which pans, zooms and centring set
    // before UpdateView clamps them.
    return TViewInput{ClientWidth(),       ClientHeight(),           Paper->Width(),
                      Paper->Height(),     Paper->View().GetScale(), ScrollMargin(),
                      ScrollBar1.Position, ScrollBar2.Position};
}

void TForm1::ApplyBars(const TViewLayout& Layout) {
    ScrollBar1.Apply(Layout.HBar);
    ScrollBar2.Apply(Layout.VBar);
}

void TForm1::LayoutScrollBars() {
    if (!Paper) return;
    // Sets ranges and pages only; the positions stay unclamped until UpdateView.
    ApplyBars(LayoutView(ViewInput()));
}

void TForm1::UpdateView() {
    if (!Paper || !Handle()) return;
    const TViewLayout v = LayoutView(ViewInput());
    ApplyBars(v);
    // The clamped positions are written back, so the next layout starts in range.
    ScrollBar1.SetPosition(v.PosX);
    ScrollBar2.SetPosition(v.PosY);
    // The margins are filled before the paper paints.
    for (const TMarginRect& r : v.Margins) FillMargin(r.X, r.Y, r.W, r.H);
    // The origin places the paper while a margin shows, and the scroll picks the paper point at
    // the corner otherwise; LayoutView leaves the unused one at 0.
    Paper->View().SetOrigin(v.OriginX, v.OriginY);
    Paper->View().SetScroll(v.ScrollX, v.ScrollY);
    TWinPaintWindow window(Handle());
    Paper->PaintWindow(&window);
}

void TForm1::RedrawImage() {
    if (!Paper || !Handle()) return;
    // Recomposes the whole paper, then paints it with the view's current origin and scroll.
    Paper->ComposeAll();
    TWinPaintWindow window(Handle());
    Paper->PaintWindow(&window);
}

void TForm1::RefreshView(bool Fit) {
    if (!Paper || !Handle()) return;
    // The zoom is fitted only when Fit is asked for and the window is in its normal state; the
    // recompose and layout always follow.
    if (Fit && State() == ui::WindowState::Normal) {
        TWinViewWindow view(Handle(), ScrollBar1.Handle(), ScrollBar2.Handle());
        Paper->View().FitWindow(Paper->Width(), Paper->Height(), view);
    }
    RedrawImage();
    UpdateView();
}

void TForm1::FillMargin(int32_t X, int32_t Y, int32_t W, int32_t H) {
    HDC dc = GetDC(Handle());
    if (!dc) return;
    const RECT r = {X, Y, X + W, Y + H};
    // A brush of the margin grey is made and deleted on each call; strips that reach past the
    // client area are clipped by the DC.
    HBRUSH brush = CreateSolidBrush(RGB(128, 128, 128));
    if (brush) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ReleaseDC(Handle(), dc);
}

void TForm1::CentreScrollBars() {
    const float s = Paper->View().GetScale();
    const int32_t m = ScrollMargin();
    // Example at scale 1, with a 256-pixel paper and margin 400: the maximum is 256 + 800 = 1056,
    // and the position is 528 - 128 - 32 = 368, which UpdateView later clamps.
    ScrollBar1.Position = CentredPosition(ScrollMaximum(Paper->Width(), s, m), Paper->Width());
    ScrollBar2.Position = CentredPosition(ScrollMaximum(Paper->Height(), s, m), Paper->Height());
}

void TForm1::ZoomIn(bool Fit, int32_t X, int32_t Y) {
    Paper->View().ZoomIn();
    ZoomAbout(Fit, X, Y);
}

void TForm1::ZoomOut(bool Fit, int32_t X, int32_t Y) {
    Paper->View().ZoomOut();
    ZoomAbout(Fit, X, Y);
}

void TForm1::ZoomAbout(bool Fit, int32_t X, int32_t Y) {
    if (Fit && State() == ui::WindowState::Normal) {
        TWinViewWindow view(Handle(), ScrollBar1.Handle(), ScrollBar2.Handle());
        Paper->View().FitWindow(Paper->Width(), Paper->Height(), view);
    }
    // The range of the new scale first: positions are kept within the range when the
    // view is laid out, and one cut to the old range would not centre the point.
    LayoutScrollBars();
    const float s = Paper->View().GetScale();
    const int32_t m = ScrollMargin();
    // X and Y are paper points. At scale 2, margin 400 and a client 640 wide, point 100 gives 400
    // + 200 - 320 = 280.
    ScrollBar1.Position = PositionForCentre(m, X, s, ClientWidth());
    ScrollBar2.Position = PositionForCentre(m, Y, s, ClientHeight());
    UpdateView();
}

void TForm1::FormPaint(HDC) {
    // Each paint lays the view out anew and repaints margins and paper, because the window fills
    // no background of its own.
    UpdateView();
}

void TForm1::FormResize() {
    UpdateView();
}

void TForm1::SetHandCursor(bool Hand) {
    // CursorNumber takes kHandCursor, the number registered in FormCreate, or 0, and the cursor is
    // also changed at once.
    CursorNumber = Hand ? kHandCursor : 0;
    ::SetCursor(LoadCursorW(nullptr, Hand ? IDC_HAND : IDC_ARROW));
}

void TForm1::FormKeyDown(WORD& key, unsigned) {
    // Holding space shows the hand, ready for a drag pan.
    if (IsKeyDown(VK_SPACE)) SetHandCursor(true);
    // Zooming needs Ctrl with one of the two keypad keys; Alt held as well also fits the zoom to
    // the window.
    if (!IsKeyDown(VK_CONTROL) || (key != kKeyPadPlus && key != kKeyPadMinus) || !Paper) return;
    const TDisplay& view = Paper->View();
    const float s = view.GetScale();
    // The window centre's paper point is taken before the scale changes, so the zoom keeps that
    // point centred.
    const int32_t x = ZoomCentre(ClientWidth(), s, view.OriginX, view.ScrollX);
    const int32_t y = ZoomCentre(ClientHeight(), s, view.OriginY, view.ScrollY);
    const bool fit = IsKeyDown(VK_MENU);
    if (key == kKeyPadPlus)
        ZoomIn(fit, x, y);
    else
        ZoomOut(fit, x, y);
}

void TForm1::FormKeyUp(WORD&, unsigned) {
    // Any key release ends a pan and restores the arrow, whichever key it was.
    Panning = 0;
    SetHandCursor(false);
}

void TForm1::FormMouseDown(ui::MouseButton button, unsigned, int, int) {
    Panning = 0;
    // A pan starts only with the left button while space is held. It records the cursor from
    // ui::CursorPos rather than the click's coordinates.
    if (button != ui::MouseButton::Left || !IsKeyDown(VK_SPACE)) return;
    const POINT p = ui::CursorPos();
    PanX = p.x;
    PanY = p.y;
    Panning = 1;
    SetHandCursor(true);
}

void TForm1::FormMouseUp(ui::MouseButton, unsigned, int, int) {
    Panning = 0;
    SetHandCursor(false);
}

void TForm1::PanStep() {
    const POINT p = ui::CursorPos();
    if (p.x == PanX && p.y == PanY) return;
    // The positions move against the cursor's travel since the last pass: a cursor 10 pixels to
    // the right lowers PosX by 10, dragging the paper with the hand.
    ScrollBar1.Position -= p.x - PanX;
    ScrollBar2.Position -= p.y - PanY;
    PanX = p.x;
    PanY = p.y;
    // UpdateView clamps the moved positions, so a drag past the range stops at its edge.
    UpdateView();
}

}  // namespace brisolan::viewer
