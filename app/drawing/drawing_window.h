// DrawingWindow: the MDI child (class "TDrawWindow") that shows and holds one
// document. It owns the document's Canvas (paper, recording, outgoing queue), shows
// the paper through the paper view (zoom, scroll bars in step with the view, the desk
// around the paper), zooms at a paper point, ends a view rotation, undoes on the
// current layer, asks before it closes and frees its document when destroyed.
//
// A window is created before its paper has a size (the creator sizes it, or hands
// over a canvas already loaded); until then it paints only the desk and every refresh,
// zoom and undo does nothing. Recorded edits go through the Canvas, and the window
// repaints what their result says. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "document/canvas.h"
#include "files/image_files.h"
#include "ui/paper_view.h"

namespace brisolan {

class AppModel;
class DrawingWindow;
class PenRouter;
class ToolMode;
class ToolWindows;

// What a drawing window asks of the program around it (the main window wires it to
// the documents, the pen path, the update tick and the shortcut keys).
class DrawingWindowHost {
public:
    virtual AppModel& Model() = 0;
    // The tool windows the window tells of its changes, and the one tool state.
    virtual ToolWindows& Windows() = 0;
    virtual ToolMode& Tools() = 0;
    // Where the next window goes in the frame's client area; a window joins the
    // documents when it is created and leaves them when it is destroyed.
    virtual POINT NextWindowPlace() const = 0;
    // A number no other drawing window of this run has had (DrawingWindow::Serial).
    virtual uint64_t NewWindowSerial() = 0;
    virtual void WindowCreated(HWND hwnd, DrawingWindow& window) = 0;
    virtual void WindowDestroyed(HWND hwnd, DrawingWindow& window) = 0;
    // The update tick is wanted (true: the window was painted or activated) or not
    // (false: the window's document went).
    virtual void WantTick(bool active) = 0;
    // The pen path, which takes the mouse's samples (while the tablet's pen is near it
    // drives the pen path and the mouse's samples are left out).
    virtual PenRouter& Pen() = 0;
    // The window's key presses and releases (the shortcut keys, the Alt tap, the end of
    // a hand drag or a layer move).
    virtual void KeyDown(DrawingWindow& window, WORD key) = 0;
    virtual void KeyUp(DrawingWindow& window, WORD key) = 0;

protected:
    ~DrawingWindowHost() = default;
};

// The shared-canvas side of a window, made by the session when the canvas is shared:
// the other members' streams and replay brushes, the session recording and how much
// of each stream it holds. A local document has none; its Canvas recording is the
// local user's stream.
class SharedCanvasLink {
public:
    virtual ~SharedCanvasLink() = default;
    // The window is going with its paper still there: the session's closing steps
    // (notice, lobby message, offer to save the recording, end of the connection).
    virtual void Closing(DrawingWindow& window) = 0;
    // How many layers each member owns: layer i belongs to member slot
    // i / LayersPerMember().
    virtual int32_t LayersPerMember() const { return 1; }
    // The recording of all members that an export writes; null: the canvas's own.
    virtual EventStream* SessionRecording() { return nullptr; }
};

class DrawingWindow : public ui::PaperView {
public:
    // The window class other programs and tests look for; the name is fixed.
    static constexpr const wchar_t* kClassName = L"TDrawWindow";

    // canvas: a document already read (its paper sized); null makes an empty one.
    explicit DrawingWindow(DrawingWindowHost& host, std::unique_ptr<Canvas> canvas = nullptr);
    ~DrawingWindow() override;

    // Creates the MDI child at the next place of the documents (Documents::Open). The object
    // deletes itself once its window is destroyed.
    bool Create();
    // Restores a maximised window first, so that the next child is not shown
    // maximised in its place, then destroys it (no question asked).
    void Destroy() override;

    // The document; null once the window is being destroyed.
    Canvas* GetCanvas() { return canvas_.get(); }
    const Paper* GetPaper() const { return canvas_ ? &canvas_->GetPaper() : nullptr; }
    bool BeingDestroyed() const { return destroying_; }
    // A number no other drawing window of this run has, so that a window made at the
    // address of a closed one is not taken for it.
    uint64_t Serial() const { return serial_; }
    // The paper has a size and may be painted, zoomed and edited.
    bool PaperReady() const;
    // The creator sized the paper (new canvas, open, import): the view shows it from now on.
    void PaperSized();

    // Lays out and ranges the scroll bars and paints the whole view.
    void RefreshView();
    using ui::PaperView::RefreshView;
    // The same scroll-bar update, then paints the part of the window that shows the
    // paper rectangle.
    void RefreshRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Repaints the window area that shows the paper box (x, y, width, height), which
    // may reach beyond the paper: the desk there as well (a rubber band's old place).
    void RefreshBox(int32_t x, int32_t y, int32_t width, int32_t height);
    // A normal window fitted to its paper (inside the frame's client area), its bars
    // ranged for the paper and the paper in the middle; no repaint. Other states keep
    // their size and bars.
    void FitAndCenter();
    // Recomposes the whole paper, repaints the view and rebuilds the preview image.
    void RecomposeAndRefresh();
    // Recomposes the rectangle, refreshes the preview image for it and paints it.
    void UpdateRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Repaints what an edit's result says changed.
    void ShowRepaint(const Repaint& repaint);
    // The layer list shows the paper's layers again and the preview is rebuilt (after
    // the layers, the paper's size or the whole paper changed).
    void TellLayersChanged();
    // Shows what playback steps changed inside the paper (gathered, already composed):
    // preview image and window pixels only, the scroll bars as they are.
    void ShowPlayedRect(const PixelRect& rect);

    // One zoom step (none past the ends of the range: then nothing at all happens) or
    // back to 100 %, then paper point (x, y) at the window centre.
    void ZoomInAt(bool fit, int32_t x, int32_t y);
    void ZoomOutAt(bool fit, int32_t x, int32_t y);
    void ZoomResetAt(bool fit, int32_t x, int32_t y);
    // Scrolls so that paper point (x, y), pulled onto the paper, is at the window
    // centre; fit first sizes a normal window to the paper. Sets the caption (the zoom).
    void CenterOn(bool fit, int32_t x, int32_t y);
    // Ends a view rotation keeping its centre in the middle of the window; shows the
    // bars again. Does not repaint.
    void ResetRotation();
    // Records and performs one undo step on the current layer: nothing while a stroke
    // is open, while the window plays back, or when the paper is not ready.
    void Undo();
    // The caption from the paper (name, size, zoom); while an imported file plays back,
    // followed by the playback's progress and time, whatever asked for the refresh.
    void UpdateCaption();

    // Input and playback state that the pen, tools, keys and the tick keep here.
    int32_t downX = 0, downY = 0;  // client position of the last press
    uint8_t ignoreNextPress = 0;   // the next press is swallowed (after a double click)
    uint32_t altDownTime = 0;      // ms of the last Alt press
    int32_t altPressCount = 0;     // Alt presses of an Alt tap
    int32_t penUpCount = 0;        // strokes closed in this window
    int32_t autosavePenUps = 0;    // penUpCount at the last autosave
    uint32_t lastInputTime = 0;    // ms of the last pen input
    uint8_t playing = 0;           // an imported event file is being played back
    uint8_t stopRequested = 0;     // the user asked the playback to stop
    uint32_t lastStepTime = 0;     // ms of the last playback or network step
    uint32_t playbackStart = 0;    // ms when the playback began
    uint8_t buttonDown = 0;        // the left button went down here and is not up yet
    // The bitmap or JPEG file this document was opened from held a larger picture than
    // the paper took (its top-left MaxPictureSide each side): the picture's size and
    // the part kept; both 0 x 0 when nothing was cut. Saving over that file loses the rest.
    PictureSize pictureFileSize;
    PictureSize pictureKeptSize;
    // Set by the session while the canvas is shared (or its connection was lost).
    std::unique_ptr<SharedCanvasLink> shared;

    // The paper point under a client point, through the view (zoom, scroll, rotation);
    // RecordPoint keeps it within the records' signed 16-bit range (pen points and
    // shape vertices).
    IntPoint PaperPoint(int32_t x, int32_t y) const;
    IntPoint RecordPoint(int32_t x, int32_t y) const;
    // Paints what a pen point's result changed: the segment's rectangle only, as the
    // scroll bars cannot change while the pen draws.
    void ShowPenRepaint(const Repaint& repaint);
    // The mouse tools (drawing_window_input.cpp). One step of the drag that a held tool
    // runs (hand scroll, view rotation, layer move, brush width) from the cursor now;
    // true when the view changed. The update tick calls it too.
    bool TrackToolDrags();
    // The paper point under a client point, the view's rotation left aside (the zoom
    // clicks and the wheel).
    IntPoint UnrotatedPaperPoint(int32_t x, int32_t y) const;

protected:
    void FormCreate() override;
    void FormPaint(HDC dc) override;
    void FormResize() override;
    void FormActivate() override;
    void FormClose(ui::CloseAction& action) override;
    void FormDestroy() override;
    void FormKeyDown(WORD& key, unsigned shift) override;
    void FormKeyUp(WORD& key, unsigned shift) override;
    void KeyZoom(bool zoomIn, bool fit, int32_t x, int32_t y) override;
    void FormDeactivate() override;
    void FormMouseDown(ui::MouseButton button, unsigned shift, int x, int y) override;
    void FormMouseMove(unsigned shift, int x, int y) override;
    void FormMouseUp(ui::MouseButton button, unsigned shift, int x, int y) override;
    void FormDblClick() override;
    bool FormMouseWheel(unsigned shift, int delta, POINT pos) override;

private:
    void FillWholeDesk();
    void ScrolledByUser();

    DrawingWindowHost& host_;
    std::unique_ptr<Canvas> canvas_;
    bool destroying_ = false;
    uint64_t serial_ = 0;
    void PickColor(int32_t x, int32_t y);
    void ApplyRectangle(int32_t x, int32_t y);
    void ApplyLine(int32_t x, int32_t y);
    void ApplyLayerMove();
};

// After a command changed the paper: with refit, a window in the normal state is fitted
// to the paper and its bars centred; then the paper is recomposed (unless the caller
// has just done so) and shown, and the preview marked stale.
void RefreshPaper(DrawingWindow& window, bool refit, bool compose = true);

// The paper point at the centre of the window's client area.
POINT ViewCenter(DrawingWindow& window);

}  // namespace brisolan
