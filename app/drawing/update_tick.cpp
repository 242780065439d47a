#include "drawing/update_tick.h"

#include <windows.h>

#include <chrono>
#include <string>

#include "document/canvas.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/network_steps.h"
#include "drawing/pen_router.h"
#include "drawing/tool_mode.h"
#include "model/app_model.h"
#include "model/program_files.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "ui/text.h"
#include "view/view_layout.h"

namespace brisolan {
namespace {

constexpr UINT kTickInterval = 20;
constexpr uint32_t kTabGuard = 300;  // one Tab toggles once in this time
// Between two looks at Tab: half the timer's interval, so that the timer's passes each
// look as they always did, while the idle loop's passes, dozens a millisecond during a
// playback, do not each pay for the system call.
constexpr uint32_t kTabPollInterval = kTickInterval / 2;
constexpr uint32_t kAutosaveIdle = 5000;   // without pen input before an autosave
constexpr int32_t kAutosaveStrokes = 50;   // closed strokes needed beyond the last autosave
constexpr uint32_t kEventWait = 8;         // between playback steps while the wait is on
constexpr uint32_t kStatusInterval = 500;  // between status refreshes
constexpr uint32_t kInputPause = 500;      // without input before the preview is redrawn
constexpr uint32_t kSharedInputPause = 3000;
constexpr uint16_t kSelectLayerCode = evSelectLayer;
constexpr uint32_t kPlaybackPaintInterval = 16;  // about 60 paints a second

// Whether more than span ms lie between since and now. The unsigned difference stays
// right when the millisecond clock wraps (after 49.7 days).
bool MoreThan(uint32_t now, uint32_t since, uint32_t span) {
    return now - since > span;
}

// The keys that start a temporary tool or a brush change: while one is held the pen
// does not draw and the autosave waits.
bool Networking(DrawingWindow& window) {
    const Paper* paper = window.GetPaper();
    return paper && paper->Sharing().shared;
}

std::wstring PaperCaption(DrawingWindow& window) {
    const Paper& paper = *window.GetPaper();
    return ui::Utf8ToWide(paper.GetCaption(paper.Sharing().shared));
}

}  // namespace

// ---- Modes -------------------------------------------------------------------------------

UpdateTick::UpdateTick(ui::Form& frame, Documents& documents, AppModel& model, ToolWindows& windows,
                       ToolMode& tools)
    : frame_(frame), documents_(documents), model_(model), windows_(windows), tools_(tools) {
    timer_.SetInterval(kTickInterval);
    timer_.onTimer = [this] { Run(); };
}

UpdateTick::~UpdateTick() = default;

bool UpdateTick::IsAnyPlaying() const {
    if (!documents_.Active()) return false;
    for (DrawingWindow* window : documents_.All())
        if (!window->BeingDestroyed() && window->GetPaper() && window->playing) return true;
    return false;
}

bool UpdateTick::IsAnyNetworked() const {
    if (!documents_.Active()) return false;
    if (networkSteps && networkSteps->IsAnyNetworked()) return true;  // a lost link too
    for (DrawingWindow* window : documents_.All())
        if (!window->BeingDestroyed() && Networking(*window)) return true;
    return false;
}

void UpdateTick::SetMode(bool active) {
    ui::Application& app = ui::Application::Get();
    if (!active || !frame_.Handle()) {
        app.onIdle = nullptr;
        timer_.SetEnabled(false);
        mode_ = Mode::Off;
        return;
    }
    const bool playing = IsAnyPlaying();
    const bool networked = IsAnyNetworked();
    // Enabling a running timer leaves its interval alone: repaints, which call this
    // often, would otherwise keep restarting it and starve the tick.
    timer_.SetEnabled(true);
    if (playing || networked) {
        app.onIdle = [this](bool& done) {
            Run();
            done = false;
        };
        mode_ = Mode::Idle;
    } else {
        app.onIdle = nullptr;
        mode_ = Mode::Timer;
    }
}

// ---- One pass ----------------------------------------------------------------------------

void UpdateTick::Run() {
    // A pass that opens a nested loop (a shortcut that shows a window) must not start
    // another inside itself.
    if (inPass_ || !frame_.Handle()) return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(inPass_);

    uint32_t now = ui::Now();
    if (MoreThan(now, lastTabPoll_, kTabGuard) && now - lastTabLook_ >= kTabPollInterval) {
        lastTabLook_ = now;
        if (IsKeyDown(VK_TAB) && windows_.tabKey) windows_.tabKey();
    }

    DrawingWindow* window = documents_.Active();
    // A playback that pauses (another window is active) shows what it played.
    if (playbackPaintWindow_ && playbackPaintWindow_ != window) PaintPlayback();
    if (!window || !window->GetCanvas()) return;
    DrawingWindow& w = *window;
    Canvas& canvas = *w.GetCanvas();

    Autosave(w, now);

    // The shared canvas's paced replay of the other members; a lost host ends the pass
    // (its window is closing).
    if (networkSteps && !networkSteps->PlayStep(w)) return;

    // While the user draws a stroke nothing below runs.
    if (canvas.InStroke() && !w.playing) return;

    if (&w != toolsShow_) ShowActiveWindowInTools(w);
    w.TrackToolDrags();
    if (PreviewView* preview = windows_.preview) {
        preview->TrackDrag();
        if (preview->Dragging()) preview->Redraw();
    }

    if (w.playing) {
        PlaybackStep(w, now);
        now = ui::Now();
    }
    ShowStatus(w, now);
    // Between strokes the shared canvas records what was applied and sends the own
    // records.
    if (networkSteps) networkSteps->AfterTick(w);
}

void UpdateTick::Autosave(DrawingWindow& w, uint32_t now) {
    if (!MoreThan(now, w.lastInputTime, kAutosaveIdle)) return;
    if (w.penUpCount <= w.autosavePenUps + kAutosaveStrokes) return;
    Canvas& canvas = *w.GetCanvas();
    if (PenRouter::IsModifierKeyDown() || canvas.InStroke() || Networking(w) || w.playing) return;
    // The paper writes a temporary file and renames it over the old copy, which stays
    // whole when the write fails. A failure is silent; the next try comes after as
    // many new strokes again.
    canvas.SaveToFile(AutosavePath());
    w.autosavePenUps = w.penUpCount;
}

void UpdateTick::ShowActiveWindowInTools(DrawingWindow& w) {
    toolsShow_ = &w;
    const Paper& paper = *w.GetPaper();
    if (windows_.preview && !windows_.preview->ShowsWindow(w)) windows_.preview->ShowWindow(w);
    if (windows_.layers) windows_.layers->UpdateList(&paper);
    const Brush& brush = model_.CurrentBrush();
    if (windows_.brush) windows_.brush->ShowBrush(brush);
    if (windows_.color) windows_.color->PaintPicker(false, brush.color);
}

void UpdateTick::PlaybackStep(DrawingWindow& w, uint32_t now) {
    if (eventWait) {
        if (now - w.lastStepTime < kEventWait) {
            if (now - lastPlaybackPaint_ >= kPlaybackPaintInterval) PaintPlayback();
            return;
        }
        w.lastStepTime = now;
        PlayOneStep(w, now);
        return;
    }
    // Unpaced, steps run for a short slice of time per pass: a pass costs a look at the
    // message queue, which under Wine takes longer than a step, while a slice of a
    // couple of milliseconds keeps input and painting served well within a frame.
    const auto clock = [this] {
        if (playbackClock) return playbackClock();
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    };
    const int64_t start = clock();
    while (PlayOneStep(w, now) && w.playing && clock() - start < playbackSliceUs) now = ui::Now();
}

// One step of the playback; false when the playback ended or stopped.
bool UpdateTick::PlayOneStep(DrawingWindow& w, uint32_t now) {
    Canvas& canvas = *w.GetCanvas();
    const Canvas::PlaybackStep step = canvas.PlayStep();
    const ApplyResult& applied = step.applied;
    if (applied.repaint.area == RepaintArea::All) {
        if (playbackPaintWindow_ == &w) playbackPaint_ = Repaint::Nothing();
        RefreshPaper(w, false);
    } else if (applied.repaint.area == RepaintArea::Rect) {
        if (playbackPaintWindow_ != &w) PaintPlayback();
        playbackPaintWindow_ = &w;
        playbackPaint_.Add(applied.repaint);
    }
    // Painting every step would cap the playback at what the window can show; the
    // composite is current, so painting the gathered rectangle later shows the same.
    if (step.ended || w.stopRequested || now - lastPlaybackPaint_ >= kPlaybackPaintInterval)
        PaintPlayback();

    if (applied.code && *applied.code == kSelectLayerCode && windows_.layers)
        windows_.layers->UpdateList(w.GetPaper());
    if (applied.code && *applied.code < kBrushKindCount) {
        // The brush and colour windows show the playing brush.
        Brush& brush = canvas.PlayBrush();
        const bool panel = brush.changed, color = brush.color != shownColor_;
        if (panel || color) model_.PlaybackBrushChanged(brush, panel, color);
        brush.SetChanged(false);
        shownColor_ = brush.color;
    }

    if (step.ended) {
        w.playing = 0;
        w.stopRequested = 0;
        w.GetPaper()->DeferPreview(false);
        // A record the paper refused ends the playback as a stop would: what came
        // before it is kept, it and the rest are not.
        if (step.finished)
            w.SetCaption(PaperCaption(w) + L" : <" + model_.Messages().msgPlaybackFinished +
                         L" : " + std::to_wstring(ui::Now() - w.playbackStart) + L"[ms]>");
        else
            w.SetCaption(PaperCaption(w) + L" <" + model_.Messages().msgPlaybackStopped + L">");
        SetMode(true);
        return false;
    }
    // A stop waits for the stroke being played to end.
    if (w.stopRequested && canvas.StopPlayback()) {
        w.playing = 0;
        w.stopRequested = 0;
        w.GetPaper()->DeferPreview(false);
        w.SetCaption(PaperCaption(w) + L" <" + model_.Messages().msgPlaybackStopped + L">");
        SetMode(true);
        return false;
    }
    return true;
}

void UpdateTick::PaintPlayback() {
    lastPlaybackPaint_ = ui::Now();
    DrawingWindow* w = playbackPaintWindow_;
    const Repaint repaint = playbackPaint_;
    playbackPaintWindow_ = nullptr;
    playbackPaint_ = Repaint::Nothing();
    if (!w) return;
    if (repaint.area == RepaintArea::Rect)
        w->ShowPlayedRect(repaint.rect);
    else
        w->ShowRepaint(repaint);
}

void UpdateTick::ShowStatus(DrawingWindow& w, uint32_t now) {
    if (!MoreThan(now, lastStatusTime_, kStatusInterval)) return;
    const Paper& paper = *w.GetPaper();
    const bool moving = tools_.moveState == dsDragging;
    const uint32_t pause = Networking(w) ? kSharedInputPause : kInputPause;
    if (!moving && ((w.playing && !Networking(w)) || MoreThan(now, w.lastInputTime, pause))) {
        if (windows_.preview) windows_.preview->Redraw();
        if (windows_.layers) windows_.layers->UpdateList(&paper);
    }
    if (w.playing) w.UpdateCaption();  // the progress and the time
    if (windows_.layers) windows_.layers->ShowMemory(paper);
    lastStatusTime_ = now;
}

// ---- Keys ----------------------------------------------------------------------------------

void UpdateTick::TabKey() {
    // The key handlers and the tick's poll share one guard: a press that both see
    // toggles the tool windows once.
    const uint32_t now = ui::Now();
    if (!MoreThan(now, lastTabPoll_, kTabGuard)) return;
    HWND active = GetActiveWindow();
    bool ours = active == frame_.Handle();
    for (int role = 0; role < kToolRoleCount; ++role)
        if (ui::Form* f = windows_.Window(static_cast<ToolRole>(role)); f && f->Handle() == active)
            ours = true;
    if (!ours) return;
    lastTabPoll_ = now;
    toolWindowsShown = !toolWindowsShown;
    for (ToolRole role :
         {ToolRole::Tools, ToolRole::Brush, ToolRole::Color, ToolRole::Layer, ToolRole::Preview}) {
        ui::Form* f = windows_.Window(role);
        if (!f) continue;
        if (toolWindowsShown)
            f->Show();
        else
            f->Hide();
    }
}

// ---- The documents ---------------------------------------------------------------------

void UpdateTick::PlaybackStarted() {
    shownColor_ = model_.CurrentBrush().color;
    SetMode(true);
}

void UpdateTick::Forget(const DrawingWindow* window) {
    if (window == toolsShow_) toolsShow_ = nullptr;
    if (window == playbackPaintWindow_) playbackPaintWindow_ = nullptr;
}

}  // namespace brisolan
