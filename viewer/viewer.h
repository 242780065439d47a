// The viewer's playback window (the main window, class TForm1): it plays the event
// files of its play list one after another on a fresh paper each, one record or
// stroke point per idle pass, with the progress in its caption, and shows the paper
// zoomed and scrolled inside grey margins.
//
// The play list's controls live in the control panel (TForm2, viewer_menu.h); the
// two windows reach each other through Form1 and Form2.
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
class TEventPacket;
class TPaper;
class TStroke;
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

class TForm1 : public ui::Form {
public:
    TForm1();
    ~TForm1() override;

    bool Create();

    // Starts playing one file: a fresh paper sized by the file's first record. A file
    // that does not load or cannot be played is reported and the program ends; false
    // then (the window is closing: the caller must stop at once).
    bool OpenEventFile(const std::wstring& Path);
    // One pass of the idle loop; it always asks for the next pass at once.
    void AppIdle(bool& Done);

    // The play list from a folder (with its trailing separator): false, and nothing
    // changed, when it holds no event file.
    bool ScanFolder(const std::wstring& Folder);
    void SortByName();
    void SortByDate();
    // A one-file list; the list box shows only that file. From the command line the
    // play state stays as it is, from everywhere else playback restarts.
    bool PlaySingleFile(const std::wstring& Path, bool KeepPlayState);
    // The play list from dropped files (at most the first 32, event files only).
    void TakeDroppedFiles(const std::vector<std::wstring>& Files);
    // Plays entry Index of the list (a click in the list box); out of range does nothing.
    void PlayEntry(int32_t Index);

    // The view.
    void LayoutScrollBars();
    void UpdateView();
    void RedrawImage();
    void RefreshView(bool Fit);
    void FillMargin(int32_t X, int32_t Y, int32_t W, int32_t H);
    void ZoomIn(bool Fit, int32_t X, int32_t Y);
    void ZoomOut(bool Fit, int32_t X, int32_t Y);
    void PanStep();

    void Timer1Timer();

    // Fields.
    std::unique_ptr<TPaper> Paper;
    std::unique_ptr<TStroke> Stroke;
    std::unique_ptr<TEventPacket> Packet;
    uint8_t Playing = 0;
    uint8_t Panning = 0;
    int32_t PanX = 0;
    int32_t PanY = 0;
    uint32_t StartTime = 0;
    TPlayList List;  // the paths, their times, the count and the current entry
    uint32_t LastStepTime = 0;
    uint8_t Waiting = 0;
    uint32_t FinishTime = 0;
    // Captions are written at most once per this many milliseconds while a file plays
    // (the first and the final text always); 0 writes every step. A caption costs
    // about 0.8 ms under Wine, where the frame is redrawn with it, which written on
    // every step held playback to a third of its rate.
    uint32_t CaptionInterval = 33;

    TViewScrollBar ScrollBar1;  // horizontal, at the bottom
    TViewScrollBar ScrollBar2;  // vertical, at the right
    ui::Timer Timer1;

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
    void WMDropFiles(HDROP Drop);
    void WMCopyData(const COPYDATASTRUCT* Data);
    // The paper is refused: the box naming the path, then the program ends.
    void ReportCorrupted(const std::wstring& Path);
    void NewPaper();
    void StepPlayback();
    void SetPlayingCaption(uint32_t Now, bool Force);
    void CentreScrollBars();
    void ZoomAbout(bool Fit, int32_t X, int32_t Y);
    void ShowList();
    void SetHandCursor(bool Hand);
    TViewInput ViewInput() const;
    void ApplyBars(const TViewLayout& Layout);

    uint32_t lastCaptionTime_ = 0;
};

extern TForm1* Form1;

// A file's modification time in days (0 when it cannot be read).
double FileTimeOf(const std::wstring& Path);

}  // namespace brisolan::viewer
