#include "playback_window.h"

#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "base/numeric.h"
#include "document/paper.h"
#include "records/event_stream.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "ui/single_instance.h"
#include "ui/system_services.h"
#include "ui/text.h"
#include "ui/work_area.h"
#include "view/view.h"

namespace brisolan::viewer {

const wchar_t kViewerTitle[] = L"[Bs] Viewer1.1";
const wchar_t kViewerClass[] = L"TForm1";
const wchar_t* PlaybackClassName = kViewerClass;
const wchar_t* PanelClassName = L"TForm2";

PlaybackWindow* playbackWindow = nullptr;
PlaybackPanel* playbackPanel = nullptr;

namespace {

constexpr int32_t kNewPaperSide = 256;

// FILETIME counts 100 ns from 1601; the play list keeps days from 1899-12-30.
double FileTimeToDays(const FILETIME& ft) {
    const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    constexpr double kTicksPerDay = 864000000000.0;
    constexpr double kDaysFrom1601To1899 = 109205.0;
    return static_cast<double>(ticks) / kTicksPerDay - kDaysFrom1601To1899;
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
    o.background = -1;  // the window paints the desk and the paper itself
    o.keepAltFromMenu = true;
    playbackWindow = this;
    return Form::Create(o);
}

void PlaybackWindow::FormCreate() {
    // The bars' arrows move one pixel here, whatever the zoom.
    scaledSmallChange = false;
    PaperView::FormCreate();
    // The viewer's desk is a lighter grey than the drawing windows'.
    SetDeskColor(ViewerDeskColor);
    DragAcceptFiles(Handle(), TRUE);
    trackTimer.SetInterval(300);
    trackTimer.onTimer = [this] { KeepPanelBeside(); };

    waiting = 0;
    finishTime = 0;
    list.Clear();
    NewCanvas();
    canvas->NewPaper(kNewPaperSide, kNewPaperSide);
    playing = 0;
    panning = 0;
    CenterOnPaper();
    RedrawImage();
    UpdateView();
    ui::Application::Get().onIdle = [this](bool& done) { AppIdle(done); };
}

void PlaybackWindow::FormDestroy() {
    ui::Application& app = ui::Application::Get();
    app.onIdle = nullptr;
    trackTimer.SetEnabled(false);
    if (Handle()) DragAcceptFiles(Handle(), FALSE);
    SetPaper(nullptr);
    paper = nullptr;
    packet = nullptr;
    canvas.reset();
}

void PlaybackWindow::NewCanvas() {
    canvas = std::make_unique<Canvas>();
    paper = &canvas->GetPaper();
    packet = &canvas->Recording();
    SetPaper(paper);
}

Canvas::PlaybackStep PlaybackWindow::PlayNextStep() {
    const Canvas::PlaybackStep step = canvas->PlayStep();
    const Repaint& repaint = step.applied.repaint;
    if (repaint.area == RepaintArea::Rect) {
        ui::WindowPaintTarget window = WindowTarget();
        const PixelRect& r = repaint.rect;
        paper->PaintRect(&window, r.X, r.Y, r.W, r.H);
    }
    return step;
}

// ---- Opening and playing -------------------------------------------------------------

bool PlaybackWindow::OpenEventFile(const std::wstring& path) {
    panning = 0;
    if (playing) return true;

    NewCanvas();
    // Files over 1 GiB are refused: the byte buffer's positions are 32-bit.
    if (!canvas->StartPlayback(path, 1.0f)) {
        ReportCorrupted(path);
        return false;
    }
    canvas->SetPreviewOff(1);
    // The first record sizes the paper. A file whose first record cannot size one
    // (evNewPaperAlt, a size outside 1..6399) passes validation but cannot be played.
    const bool ok = !PlayNextStep().ended;
    if (!ok || !paper->HasLayers()) {
        ReportCorrupted(path);
        return false;
    }
    FitToPaper();
    // Centred before the view is laid out, so that the first strokes are painted where
    // the paper shows.
    CenterOnPaper();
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
        const uint32_t delay = playbackPanel ? playbackPanel->DelayMs() : 0;
        if (ui::Now() - finishTime < delay) return;
        waiting = 0;
        if (list.Empty()) return;
        list.Advance();
        if (playbackPanel) playbackPanel->FileList().SetItemIndex(list.currentIndex);
        if (!OpenEventFile(list.Current().path)) return;
    }
    if (panning) PanStep();
    if (playing) StepPlayback();
}

void PlaybackWindow::StepPlayback() {
    uint32_t now = ui::Now();
    if (playbackPanel && playbackPanel->PlayingSlowly()) {
        if (now - lastStepTime < kSlowStepMs) return;
        lastStepTime = now;
    }
    const Canvas::PlaybackStep step = PlayNextStep();
    playing = step.ended ? 0 : 1;
    SetPlayingCaption(ui::Now(), false);
    if (step.applied.repaint.area == RepaintArea::All) RefreshView(true);
    if (!playing) {
        // The end record, or a later record the paper cannot apply (a second paper
        // size it cannot make, evNewPaperAlt): the file has played as far as it goes,
        // and the slideshow moves on after the delay.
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

bool PlaybackWindow::ScanFolder(const std::wstring& folder, int32_t limit) {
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
        if (!found.Add(PlayEntry{path, FileTimeToDays(fd.ftLastWriteTime)}, limit)) break;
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
    if (!playbackPanel) return;
    // One redraw for the whole list: a visible list box redrawn per added name takes
    // seconds for a folder of thousands of files.
    HWND box = playbackPanel->FileList().Handle();
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    playbackPanel->FileList().Clear();
    for (const std::wstring& name : list.FileNames()) playbackPanel->FileList().Add(name);
    playbackPanel->FileList().SetItemIndex(list.currentIndex);
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
}

bool PlaybackWindow::PlaySingleFile(const std::wstring& path, bool keepPlayState) {
    list.SetSingle(path);
    ShowList();
    if (!keepPlayState) {
        playing = 0;
        waiting = 0;
    }
    return OpenEventFile(path);
}

void PlaybackWindow::TakeDroppedFiles(const std::vector<std::wstring>& files) {
    ui::WaitCursor wait;
    if (playbackPanel) playbackPanel->FileList().Clear();
    PlayList dropped;
    for (size_t i = 0; i < files.size() && i < static_cast<size_t>(kMaxDropFiles); ++i) {
        if (!HasWpeExtension(files[i])) continue;
        dropped.Add(PlayEntry{files[i], FileTimeOf(files[i])}, kMaxDropFiles);
    }
    // A drop without event files leaves the play list and the playback as they were;
    // the list box shows the list again.
    if (dropped.Empty()) {
        ShowList();
        return;
    }
    list = std::move(dropped);
    const bool byName = playbackPanel && playbackPanel->SortedByName();
    list.Sort(byName ? ListOrder::ByName : ListOrder::ByDate);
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
    std::wstring wide;
    if (!ui::ReadFileHandOver(data, wide)) return;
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
    if (!playbackPanel || !Handle() || !playbackPanel->PanelWindow().Handle()) return;
    if (GetActiveWindow() != Handle() || !playbackPanel->Tracking()) return;
    const RECT me = Bounds();
    ui::Form& window = playbackPanel->PanelWindow();
    const RECT panel = window.Bounds();
    ui::MoveOnWorkArea(window.Handle(), panel, me.left - (panel.right - panel.left), me.top);
}

}  // namespace brisolan::viewer
