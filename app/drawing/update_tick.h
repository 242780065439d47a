// UpdateTick: the timed work of the painting program, one pass at a time. It runs from
// a 20 ms timer, and while a window plays back or a canvas is shared also from the idle
// loop; the timer keeps running beside the idle loop, so system boxes and menus, which
// run their own loops, do not stop it. (The shared canvas's session has a timer of its
// own besides, for its sending and replay when no pass comes.)
//
// A pass asks each part for its step, in this order: the tool windows' Tab row (a
// poll of the key); for the active drawing window its autosave, the shared canvas's
// paced replay, the tool windows following a newly active window, the held tools' and
// the preview's drags, one slice of an imported file's playback, the status (preview,
// layer list, caption and memory figures every half second), and after it the shared
// canvas's recording and sending.
#pragma once

#include <cstdint>
#include <functional>

#include "document/paper.h"
#include "ui/app.h"

namespace brisolan {

class AppModel;
class Documents;
class DrawingWindow;
class NetworkSteps;
class ToolMode;
class ToolWindows;
namespace ui {
class Form;
}

class UpdateTick {
public:
    // windows: the tool windows the passes keep up to date; tools: whose drags run.
    UpdateTick(ui::Form& frame, Documents& documents, AppModel& model, ToolWindows& windows,
               ToolMode& tools);
    ~UpdateTick();
    UpdateTick(const UpdateTick&) = delete;
    UpdateTick& operator=(const UpdateTick&) = delete;

    enum class Mode { Off, Timer, Idle };
    // Active: the timer, plus the idle loop when any window plays back or is shared.
    // Not active: neither (the application is inactive, a drawing window went, the
    // frame is going).
    void SetMode(bool active);
    Mode CurrentMode() const { return mode_; }
    // Whether any drawing window (not being destroyed, with a paper) plays back, or
    // holds a shared canvas; both false when no drawing window is active.
    bool IsAnyPlaying() const;
    bool IsAnyNetworked() const;
    // One pass.
    void Run();

    // An import began playing in the active window: the colour window follows its
    // brush from the current colour on.
    void PlaybackStarted();
    // A window is going: nothing of it is kept.
    void Forget(const DrawingWindow* window);

    // Tab: the tool windows hidden or shown together, once per press (the key handlers
    // and the pass's poll share one 300 ms guard); only while the program is active.
    void TabKey();
    bool toolWindowsShown = true;

    bool eventWait = false;  // playback waits between its steps
    // Without the wait a pass plays steps for this many microseconds of playbackClock
    // (at least one step) before the message loop gets its turn again; 0: one a pass.
    int64_t playbackSliceUs = 2000;
    std::function<int64_t()> playbackClock;  // microseconds; null: the steady clock
    // The shared canvas's steps, set while the session exists.
    NetworkSteps* networkSteps = nullptr;

private:
    void Autosave(DrawingWindow& window, uint32_t now);
    void ShowActiveWindowInTools(DrawingWindow& window);
    void PlaybackStep(DrawingWindow& window, uint32_t now);
    bool PlayOneStep(DrawingWindow& window, uint32_t now);
    void ShowStatus(DrawingWindow& window, uint32_t now);
    // What playback steps changed and is not painted yet: painting gathers the steps'
    // rectangles and shows them about 60 times a second.
    void PaintPlayback();

    ui::Form& frame_;
    Documents& documents_;
    AppModel& model_;
    ToolWindows& windows_;
    ToolMode& tools_;
    ui::Timer timer_;
    Mode mode_ = Mode::Off;
    bool inPass_ = false;
    uint32_t lastTabPoll_ = 0;  // also the last Tab a key handler took
    uint32_t lastTabLook_ = 0;  // the poll's last look at the key
    uint32_t lastStatusTime_ = 0;
    uint32_t shownColor_ = 0;             // the playback colour the colour window shows
    DrawingWindow* toolsShow_ = nullptr;  // the drawing window the tool windows show
    DrawingWindow* playbackPaintWindow_ = nullptr;
    Repaint playbackPaint_;
    uint32_t lastPlaybackPaint_ = 0;
};

}  // namespace brisolan
