// The viewer's playback window (the main window, class PlaybackWindow): it plays the event
// files of its play list one after another on a fresh paper each, one record or
// stroke point per idle pass, with the progress in its caption. It is a paper view
// (ui/paper_view.h): the paper shows zoomed and scrolled with the desk around it.
//
// The play list's controls live in the control panel (ControlPanel, control_panel.h); the
// window reaches it through playbackPanel (what playback asks of it, PlaybackPanel below)
// and the panel reaches the window through playbackWindow.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <string>

#include "document/canvas.h"
#include "play_list.h"
#include "ui/controls.h"
#include "ui/paper_view.h"

namespace brisolan::viewer {

// The application title and the window class a second start looks for.
extern const wchar_t kViewerTitle[];
extern const wchar_t kViewerClass[];
// The window classes the two windows are made with: kViewerClass and "TForm2". The
// in-process tests use classes of their own, so that a viewer started beside them
// never finds their windows.
extern const wchar_t* PlaybackClassName;
extern const wchar_t* PanelClassName;
// Slow playback: at most one step per this many milliseconds.
inline constexpr uint32_t kSlowStepMs = 8;

// The control panel as playback sees it: the settings that steer playback and the list
// box that shows the play list. The panel sets playbackPanel while it exists.
class PlaybackPanel {
public:
    virtual ~PlaybackPanel() = default;
    // The delay between two files in milliseconds.
    virtual uint32_t DelayMs() const = 0;
    virtual bool PlayingSlowly() const = 0;
    virtual bool Tracking() const = 0;
    virtual bool SortedByName() const = 0;
    virtual ui::ListBox& FileList() = 0;
    // The panel's own window, which the playback window keeps beside it.
    virtual ui::Form& PanelWindow() = 0;
};

extern PlaybackPanel* playbackPanel;

class PlaybackWindow : public ui::PaperView {
public:
    PlaybackWindow();
    ~PlaybackWindow() override;

    bool Create();

    // Starts playing one file: a fresh paper sized by the file's first record. A file
    // that does not load, or whose first record sizes no paper, is reported and the
    // program ends; false then (the window is closing: the caller must stop at once).
    // A later record the paper cannot apply ends the file's playback like its end.
    bool OpenEventFile(const std::wstring& path);
    // One pass of the idle loop; it always asks for the next pass at once.
    void AppIdle(bool& done);

    // The play list from a folder (with its trailing separator), at most limit entries:
    // false, and nothing changed, when it holds no event file.
    bool ScanFolder(const std::wstring& folder, int32_t limit = kMaxFolderEntries);
    void SortByName();
    void SortByDate();
    // A one-file list; the list box shows only that file. From the command line the
    // play state stays as it is, from everywhere else playback restarts.
    bool PlaySingleFile(const std::wstring& path, bool keepPlayState);
    // The play list from dropped files (at most the first 32, event files only).
    void TakeDroppedFiles(const std::vector<std::wstring>& files);
    // Plays entry index of the list (a click in the list box); out of range does nothing.
    void PlayEntryAt(int32_t index);

    void KeepPanelBeside();

    // Fields.
    // The file being played: a canvas's playback, the one the painter's import runs,
    // on a fresh canvas per file.
    std::unique_ptr<Canvas> canvas;
    // The canvas's paper and the records it plays (its recording), set with it.
    const Paper* paper = nullptr;
    const EventStream* packet = nullptr;
    uint8_t playing = 0;
    uint32_t startTime = 0;
    PlayList list;  // the paths, their times, the count and the current entry
    uint32_t lastStepTime = 0;
    uint8_t waiting = 0;
    uint32_t finishTime = 0;
    // Captions are written at most once per this many milliseconds while a file plays
    // (the first and the final text always); 0 writes every step. A caption costs
    // about 0.8 ms under Wine, where the frame is redrawn with it, which written on
    // every step held playback to a third of its rate.
    uint32_t captionInterval = 33;

    ui::Timer trackTimer;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormDblClick() override;
    bool FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    void WMDropFiles(HDROP drop);
    void WMCopyData(const COPYDATASTRUCT* data);
    // The paper is refused: the box naming the path, then the program ends.
    void ReportCorrupted(const std::wstring& path);
    void NewCanvas();
    // One step of the canvas's playback; a rectangle it recomposed is repainted at
    // once, a repaint of everything is left to the caller.
    Canvas::PlaybackStep PlayNextStep();
    void StepPlayback();
    void SetPlayingCaption(uint32_t now, bool force);
    void ShowList();

    uint32_t lastCaptionTime_ = 0;
};

extern PlaybackWindow* playbackWindow;

// A file's modification time in days (0 when it cannot be read).
double FileTimeOf(const std::wstring& path);

}  // namespace brisolan::viewer
