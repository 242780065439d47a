#include "playback_window.h"

#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "event_stream.h"
#include "keys.h"
#include "numeric.h"
#include "paper.h"
#include "brush.h"
#include "ui/app.h"
#include "ui/seams.h"
#include "ui/single_instance.h"
#include "ui/text.h"
#include "view.h"
#include "control_panel.h"

namespace brisolan::viewer {

const wchar_t kViewerTitle[] = L"[Bs] Viewer1.1";
const wchar_t kViewerClass[] = L"TForm1";
const wchar_t* PlaybackClassName = kViewerClass;
const wchar_t* PanelClassName = L"TForm2";

PlaybackWindow* playbackWindow = nullptr;

namespace {

// Event files above this size are refused: the byte buffer's positions are 32-bit.
constexpr uint64_t kMaxEventFileBytes = uint64_t{1} << 30;
constexpr int32_t kNewPaperSide = 256;
constexpr WORD kKeyPadPlus = 107;
constexpr WORD kKeyPadMinus = 109;

// FILETIME counts 100 ns from 1601; the play list keeps days from 1899-12-30.
double FileTimeToDays(const FILETIME& ft) {
    const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    constexpr double kTicksPerDay = 864000000000.0;
    constexpr double kDaysFrom1601To1899 = 109205.0;
    return static_cast<double>(ticks) / kTicksPerDay - kDaysFrom1601To1899;
}

// One playback step. A rectangle the step recomposed is repainted at once; a step that
// asks to repaint everything leaves that to the caller.
ApplyResult PlayStep(HWND wnd, Paper& paper, EventStream& packet, Brush& brush) {
    const ApplyResult step = paper.ApplyEvent(packet, brush);
    if (step.repaint.area == RepaintArea::Rect) {
        WindowPaintTarget window(wnd);
        const PixelRect& r = step.repaint.rect;
        paper.PaintRect(&window, r.X, r.Y, r.W, r.H);
    }
    return step;
}

// The whole file, read through the wide API so that any path the shell gives works.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& data) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 &&
              static_cast<uint64_t>(size.QuadPart) <= kMaxEventFileBytes;
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (ok && done < data.size()) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 24));
            ok = ReadFile(h, data.data() + done, want, &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(h);
    return ok;
}

}  // namespace

double FileTimeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fa)) return 0;
    return FileTimeToDays(fa.ftLastWriteTime);
}

PlaybackWindow::PlaybackWindow() = default;

PlaybackWindow::~PlaybackWindow() {
    if (playbackWindow == this) playbackWindow = nullptr;
}

bool PlaybackWindow::Create() {
    ui::FormOptions o;
    o.className = PlaybackClassName;
    o.caption = kViewerTitle;
    o.left = 200;
    o.top = 80;
    o.clientWidth = 640;
    o.clientHeight = 480;
    o.background = -1;  // the window paints its margins and the paper itself
    o.keepAltFromMenu = true;
    playbackWindow = this;
    return Form::Create(o);
}

void PlaybackWindow::FormCreate() {
    DragAcceptFiles(Handle(), TRUE);
    horzBar.Create(Handle(), false);
    vertBar.Create(Handle(), true);
    horzBar.onScroll = [this] { UpdateView(); };
    vertBar.onScroll = [this] { UpdateView(); };
    trackTimer.SetInterval(300);
    trackTimer.onTimer = [this] { KeepPanelBeside(); };
    ui::Application::Get().SetCursor(kHandCursor, LoadCursorW(nullptr, IDC_HAND));

    waiting = 0;
    finishTime = 0;
    list.Clear();
    NewPaper();
    paper->NewPaper("NONAME", kNewPaperSide, kNewPaperSide);
    stroke = std::make_unique<Brush>();
    packet = std::make_unique<EventStream>();
    playing = 0;
    panning = 0;
    CentreScrollBars();
    RedrawImage();
    UpdateView();
    ui::Application::Get().onIdle = [this](bool& done) { AppIdle(done); };
}

void PlaybackWindow::FormDestroy() {
    ui::Application& app = ui::Application::Get();
    app.onIdle = nullptr;
    trackTimer.SetEnabled(false);
    if (Handle()) DragAcceptFiles(Handle(), FALSE);
    packet.reset();
    stroke.reset();
    paper.reset();
}

void PlaybackWindow::NewPaper() {
    paper = std::make_unique<Paper>();
}

// ---- Opening and playing -------------------------------------------------------------

bool PlaybackWindow::OpenEventFile(const std::wstring& path) {
    panning = 0;
    if (playing) return true;

    NewPaper();
    packet = std::make_unique<EventStream>();
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data) || !packet->LoadFromMemory(data.data(), data.size())) {
        ReportCorrupted(path);
        return false;
    }
    data = {};
    paper->SetPreviewOff(1);
    stroke = std::make_unique<Brush>();
    // The first record sizes the paper. A file whose first record cannot size one
    // (evNewPaperAlt, a size outside 1..6399) passes validation but cannot be played.
    const bool ok = PlayStep(Handle(), *paper, *packet, *stroke).goOn;
    if (!ok || !paper->HasLayers()) {
        ReportCorrupted(path);
        return false;
    }
    if (State() == ui::WindowState::Normal) {
        WindowViewHost view(Handle(), horzBar.Handle(), vertBar.Handle());
        paper->View().FitWindow(paper->Width(), paper->Height(), view);
    }
    // Centred before the view is laid out, so that the first strokes are painted where
    // the paper shows.
    CentreScrollBars();
    RedrawImage();
    UpdateView();
    playing = 1;
    startTime = lastStepTime = ui::Now();
    SetPlayingCaption(startTime, true);
    return true;
}

void PlaybackWindow::ReportCorrupted(const std::wstring& path) {
    playing = 0;
    waiting = 0;
    ui::ShowMessageBox(Handle(),
                       L"File corrupted   "
                       L" <" +
                           path + L">",
                       L"Error", MB_OK | MB_ICONERROR);
    ui::Application::Get().onIdle = nullptr;
    Close();
}

void PlaybackWindow::AppIdle(bool& done) {
    done = false;  // a busy loop: the next pass follows at once
    if (!Handle() || !paper) return;
    if (waiting) {
        const uint32_t delay = controlPanel ? controlPanel->DelayMs() : 0;
        if (ui::Now() - finishTime < delay) return;
        waiting = 0;
        if (list.Empty()) return;
        list.Advance();
        if (controlPanel) controlPanel->fileList.SetItemIndex(list.currentIndex);
        if (!OpenEventFile(list.Current().path)) return;
    }
    if (panning) PanStep();
    if (playing) StepPlayback();
}

void PlaybackWindow::StepPlayback() {
    uint32_t now = ui::Now();
    if (controlPanel && controlPanel->PlayingSlowly()) {
        if (now - lastStepTime < kSlowStepMs) return;
        lastStepTime = now;
    }
    const ApplyResult step = PlayStep(Handle(), *paper, *packet, *stroke);
    playing = step.goOn ? 1 : 0;
    SetPlayingCaption(ui::Now(), false);
    if (step.repaint.area == RepaintArea::All) RefreshView(true);
    if (!playing) {
        // A record the paper refuses is a broken file, reported like one that does not
        // load; only the end record ends a file normally.
        if (step.code.value_or(evEnd) != evEnd) {
            ReportCorrupted(list.Valid(list.currentIndex) ? list.Current().path : std::wstring());
            return;
        }
        now = ui::Now();
        SetCaption(ui::Cp932ToWide(paper->GetCaption()) + L" : <Exit file play   : " +
                   std::to_wstring(now - startTime) + L"[ms]>");
        waiting = 1;
        finishTime = now;
    }
}

void PlaybackWindow::SetPlayingCaption(uint32_t now, bool force) {
    if (!force && captionInterval && now - lastCaptionTime_ < captionInterval) return;
    lastCaptionTime_ = now;
    const int32_t percent = TruncToInt(packet->Progress());
    SetCaption(ui::Cp932ToWide(paper->GetCaption()) + L" : <Playing at     :" +
               std::to_wstring(percent) + L"[%] : " + std::to_wstring(now - startTime) + L"[ms]>");
}

// ---- Play list -----------------------------------------------------------------------

bool PlaybackWindow::ScanFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"*.wpe").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    PlayList found;
    do {
        // Folders named like event files, and the short-name matches of longer
        // extensions (x.wpex), are no event files.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!HasWpeExtension(fd.cFileName)) continue;
        const std::wstring path = folder + fd.cFileName;
        if (!found.Add(PlayEntry{path, ui::WideToCp932(path), FileTimeToDays(fd.ftLastWriteTime)},
                       kMaxFolderEntries))
            break;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    if (found.Empty()) return false;
    list = std::move(found);
    ShowList();
    return true;
}

void PlaybackWindow::SortByName() {
    if (list.Count() <= 1) return;
    list.SortByName();
    ShowList();
}

void PlaybackWindow::SortByDate() {
    if (list.Count() <= 1) return;
    list.SortByDate();
    ShowList();
}

void PlaybackWindow::ShowList() {
    if (!controlPanel) return;
    // One redraw for the whole list: a visible list box redrawn per added name takes
    // seconds for a folder of thousands of files.
    HWND box = controlPanel->fileList.Handle();
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    controlPanel->fileList.Clear();
    for (const std::wstring& name : list.FileNames()) controlPanel->fileList.Add(name);
    controlPanel->fileList.SetItemIndex(list.currentIndex);
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
}

bool PlaybackWindow::PlaySingleFile(const std::wstring& path, bool keepPlayState) {
    list.SetSingle(path, ui::WideToCp932(path));
    ShowList();
    if (!keepPlayState) {
        playing = 0;
        waiting = 0;
    }
    return OpenEventFile(path);
}

void PlaybackWindow::TakeDroppedFiles(const std::vector<std::wstring>& files) {
    ui::WaitCursor wait;
    if (controlPanel) controlPanel->fileList.Clear();
    PlayList dropped;
    for (size_t i = 0; i < files.size() && i < static_cast<size_t>(kMaxDropFiles); ++i) {
        if (!HasWpeExtension(files[i])) continue;
        dropped.Add(PlayEntry{files[i], ui::WideToCp932(files[i]), FileTimeOf(files[i])},
                    kMaxDropFiles);
    }
    // A drop without event files leaves the play list and the playback as they were;
    // the list box shows the list again.
    if (dropped.Empty()) {
        ShowList();
        return;
    }
    list = std::move(dropped);
    list.Sort(controlPanel && controlPanel->SortedByName() ? ListOrder::ByName : ListOrder::ByDate);
    list.currentIndex = 0;
    ShowList();
    waiting = 0;
    playing = 0;
    OpenEventFile(list.Current().path);
}

void PlaybackWindow::PlayEntryAt(int32_t index) {
    if (!list.Valid(index)) return;
    waiting = 0;
    playing = 0;
    list.currentIndex = index;
    OpenEventFile(list.Current().path);
}

// ---- Messages ------------------------------------------------------------------------

bool PlaybackWindow::FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_DROPFILES) {
        WMDropFiles(reinterpret_cast<HDROP>(wp));
        result = 0;
        return true;
    }
    if (msg == WM_COPYDATA) {
        WMCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lp));
        result = 1;
        return true;
    }
    return false;
}

void PlaybackWindow::WMDropFiles(HDROP drop) {
    std::vector<std::wstring> files;
    const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n && i < static_cast<UINT>(kMaxDropFiles); ++i) {
        const UINT len = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(len + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), len + 1));
        files.push_back(name);
    }
    DragFinish(drop);
    TakeDroppedFiles(files);
}

void PlaybackWindow::WMCopyData(const COPYDATASTRUCT* data) {
    std::string path;
    if (!ui::ReadFileHandOver(data, path)) return;
    const std::wstring wide = ui::Cp932ToWide(path);
    if (!HasWpeExtension(wide)) return;
    PlaySingleFile(wide, false);
}

void PlaybackWindow::FormDblClick() {
    ui::FileDialogRequest request;
    request.defaultExt = L"wpe";
    request.filter = L"[Bs] イベント (*.wpe)|*.wpe";
    std::wstring chosen;
    if (ui::RunFileDialog(Handle(), request, chosen)) PlaySingleFile(chosen, false);
}

void PlaybackWindow::KeepPanelBeside() {
    if (!controlPanel || !Handle() || !controlPanel->Handle()) return;
    if (GetActiveWindow() != Handle() || !controlPanel->Tracking()) return;
    const RECT me = Bounds();
    const RECT panel = controlPanel->Bounds();
    const int panelWidth = panel.right - panel.left;
    if (panel.left != me.left - panelWidth || panel.top != me.top)
        SetWindowPos(controlPanel->Handle(), nullptr, me.left - panelWidth, me.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The view ------------------------------------------------------------------------

ViewInput PlaybackWindow::CurrentViewInput() const {
    return ViewInput{ClientWidth(),       ClientHeight(),           paper->Width(),
                      paper->Height(),     paper->View().GetScale(), ScrollMargin(),
                      horzBar.position, vertBar.position};
}

void PlaybackWindow::ApplyBars(const ViewLayout& layout) {
    horzBar.Apply(layout.hBar);
    vertBar.Apply(layout.vBar);
}

void PlaybackWindow::LayoutScrollBars() {
    if (!paper) return;
    ApplyBars(LayoutView(CurrentViewInput()));
}

void PlaybackWindow::UpdateView() {
    if (!paper || !Handle()) return;
    const ViewLayout v = LayoutView(CurrentViewInput());
    ApplyBars(v);
    horzBar.SetPosition(v.posX);
    vertBar.SetPosition(v.posY);
    for (const MarginRect& r : v.margins) FillMargin(r.X, r.Y, r.W, r.H);
    paper->View().SetOrigin(v.originX, v.originY);
    paper->View().SetScroll(v.scrollX, v.scrollY);
    WindowPaintTarget window(Handle());
    paper->PaintWindow(&window);
}

void PlaybackWindow::RedrawImage() {
    if (!paper || !Handle()) return;
    paper->ComposeAll();
    WindowPaintTarget window(Handle());
    paper->PaintWindow(&window);
}

void PlaybackWindow::RefreshView(bool fit) {
    if (!paper || !Handle()) return;
    if (fit && State() == ui::WindowState::Normal) {
        WindowViewHost view(Handle(), horzBar.Handle(), vertBar.Handle());
        paper->View().FitWindow(paper->Width(), paper->Height(), view);
    }
    RedrawImage();
    UpdateView();
}

void PlaybackWindow::FillMargin(int32_t X, int32_t Y, int32_t W, int32_t H) {
    HDC dc = GetDC(Handle());
    if (!dc) return;
    const RECT r = {X, Y, X + W, Y + H};
    HBRUSH brush = CreateSolidBrush(RGB(128, 128, 128));
    if (brush) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ReleaseDC(Handle(), dc);
}

void PlaybackWindow::CentreScrollBars() {
    const float s = paper->View().GetScale();
    const int32_t m = ScrollMargin();
    horzBar.position = CentredPosition(ScrollMaximum(paper->Width(), s, m), paper->Width());
    vertBar.position = CentredPosition(ScrollMaximum(paper->Height(), s, m), paper->Height());
}

void PlaybackWindow::ZoomIn(bool fit, int32_t X, int32_t Y) {
    paper->View().ZoomIn();
    ZoomAbout(fit, X, Y);
}

void PlaybackWindow::ZoomOut(bool fit, int32_t X, int32_t Y) {
    paper->View().ZoomOut();
    ZoomAbout(fit, X, Y);
}

void PlaybackWindow::ZoomAbout(bool fit, int32_t X, int32_t Y) {
    if (fit && State() == ui::WindowState::Normal) {
        WindowViewHost view(Handle(), horzBar.Handle(), vertBar.Handle());
        paper->View().FitWindow(paper->Width(), paper->Height(), view);
    }
    // The range of the new scale first: positions are kept within the range when the
    // view is laid out, and one cut to the old range would not centre the point.
    LayoutScrollBars();
    const float s = paper->View().GetScale();
    const int32_t m = ScrollMargin();
    horzBar.position = PositionForCentre(m, X, s, ClientWidth());
    vertBar.position = PositionForCentre(m, Y, s, ClientHeight());
    UpdateView();
}

void PlaybackWindow::FormPaint(HDC) {
    UpdateView();
}

void PlaybackWindow::FormResize() {
    UpdateView();
}

void PlaybackWindow::SetHandCursor(bool hand) {
    cursorNumber = hand ? kHandCursor : 0;
    ::SetCursor(LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
}

void PlaybackWindow::FormKeyDown(WORD& key, unsigned) {
    if (IsKeyDown(VK_SPACE)) SetHandCursor(true);
    if (!IsKeyDown(VK_CONTROL) || (key != kKeyPadPlus && key != kKeyPadMinus) || !paper) return;
    const ViewTransform& view = paper->View();
    const float s = view.GetScale();
    const int32_t x = ZoomCentre(ClientWidth(), s, view.originX, view.scrollX);
    const int32_t y = ZoomCentre(ClientHeight(), s, view.originY, view.scrollY);
    const bool fit = IsKeyDown(VK_MENU);
    if (key == kKeyPadPlus)
        ZoomIn(fit, x, y);
    else
        ZoomOut(fit, x, y);
}

void PlaybackWindow::FormKeyUp(WORD&, unsigned) {
    panning = 0;
    SetHandCursor(false);
}

void PlaybackWindow::FormMouseDown(ui::MouseButton button, unsigned, int, int) {
    panning = 0;
    if (button != ui::MouseButton::Left || !IsKeyDown(VK_SPACE)) return;
    const POINT p = ui::CursorPos();
    panX = p.x;
    panY = p.y;
    panning = 1;
    SetHandCursor(true);
}

void PlaybackWindow::FormMouseUp(ui::MouseButton, unsigned, int, int) {
    panning = 0;
    SetHandCursor(false);
}

void PlaybackWindow::PanStep() {
    const POINT p = ui::CursorPos();
    if (p.x == panX && p.y == panY) return;
    horzBar.position -= p.x - panX;
    vertBar.position -= p.y - panY;
    panX = p.x;
    panY = p.y;
    UpdateView();
}

}  // namespace brisolan::viewer
