// The viewer's playback window (the main window, class PlaybackWindow): it plays the event
// files of its play list one after another on a fresh paper each, one record or
// stroke point per idle pass, with the progress in its caption, and shows the paper
// zoomed and scrolled inside grey margins.
//
// The play list's controls live in the control panel (ControlPanel, control_panel.h); the
// two windows reach each other through playbackWindow and controlPanel.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <string>

#include "play_list.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "view_layout.h"
#include "view_scroll_bar.h"

namespace brisolan {
class EventStream;
class Paper;
class Brush;
}  // namespace brisolan

namespace brisolan::viewer {

// The application title and the window class a second start looks for.
extern const wchar_t kViewerTitle[];
extern const wchar_t kViewerClass[];
// The window classes the two windows are made with: kViewerClass and "TForm2". The
// in-process tests use classes of their own, so that a viewer started beside them
// never finds their windows.
extern const wchar_t* PlaybackClassName;
extern const wchar_t* PanelClassName;
// The number of the hand cursor in the application's cursor table.
inline constexpr int kHandCursor = 1;
// Slow playback: at most one step per this many milliseconds.
inline constexpr uint32_t kSlowStepMs = 8;

class PlaybackWindow : public ui::Form {
public:
    PlaybackWindow();
    ~PlaybackWindow() override;

    bool Create();

    // Starts playing one file: a fresh paper sized by the file's first record. A file
    // that does not load or cannot be played is reported and the program ends; false
    // then (the window is closing: the caller must stop at once).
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
    // Plays entry Index of the list (a click in the list box); out of range does nothing.
    void PlayEntryAt(int32_t index);

    // The view.
    void LayoutScrollBars();
    void UpdateView();
    void RedrawImage();
    void RefreshView(bool fit);
    void FillMargin(int32_t X, int32_t Y, int32_t W, int32_t H);
    void ZoomIn(bool fit, int32_t X, int32_t Y);
    void ZoomOut(bool fit, int32_t X, int32_t Y);
    void PanStep();

    void KeepPanelBeside();

    // Fields.
    std::unique_ptr<Paper> paper;
    std::unique_ptr<Brush> stroke;
    std::unique_ptr<EventStream> packet;
    uint8_t playing = 0;
    uint8_t panning = 0;
    int32_t panX = 0;
    int32_t panY = 0;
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

    ViewScrollBar horzBar;  // horizontal, at the bottom
    ViewScrollBar vertBar;  // vertical, at the right
    ui::Timer trackTimer;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormPaint(HDC dc) override;
    void FormResize() override;
    void FormDblClick() override;
    void FormKeyDown(WORD& key, unsigned shift) override;
    void FormKeyUp(WORD& key, unsigned shift) override;
    void FormMouseDown(ui::MouseButton button, unsigned shift, int x, int y) override;
    void FormMouseUp(ui::MouseButton button, unsigned shift, int x, int y) override;
    bool FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
    bool PaintsItself() const override { return true; }

private:
    void WMDropFiles(HDROP drop);
    void WMCopyData(const COPYDATASTRUCT* data);
    // The paper is refused: the box naming the path, then the program ends.
    void ReportCorrupted(const std::wstring& path);
    void NewPaper();
    void StepPlayback();
    void SetPlayingCaption(uint32_t now, bool force);
    void CentreScrollBars();
    void ZoomAbout(bool fit, int32_t X, int32_t Y);
    void ShowList();
    void SetHandCursor(bool hand);
    ViewInput CurrentViewInput() const;
    void ApplyBars(const ViewLayout& layout);

    uint32_t lastCaptionTime_ = 0;
};

extern PlaybackWindow* playbackWindow;

// A file's modification time in days (0 when it cannot be read).
double FileTimeOf(const std::wstring& path);

}  // namespace brisolan::viewer
