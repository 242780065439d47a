/*
 * A tool window showing a scaled picture of the active drawing window's paper, with a frame over
 * the part in view; a left drag on the picture moves that view. Redraw rebuilds the preview
 * surfaces and image while stale_ is set, draws the frame into the paper's preview buffer and
 * blits the buffer into a child paint box. PaintPicture only blits that buffer again, and only
 * while the active window's serial matches the one last drawn. Clear hides the paint box and shows
 * the button face until the next Redraw. Releasing Alt over the window resets the active view's
 * rotation.
 */
#include "windows/preview_window.h"

#include "document/paper.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "panels/preview_frame.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "ui/window_paint_target.h"
#include "view/view.h"

namespace brisolan {

namespace {

// The designed client size; the user may size the window freely.
constexpr int kClientWidth = 113;
constexpr int kClientHeight = 104;
constexpr WORD kAltKey = VK_MENU;

// System colour brushes are shared by the system, so the brush is not deleted.
void FillClient(HWND hwnd, HDC dc, int colorIndex) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(colorIndex));
}

}  // namespace

PreviewWindow::PreviewWindow(Parts& parts, AppModel& model) : parts_(parts), model_(model) {}

// The window leaves the tool windows here as well as in FormDestroy, and clears the preview slot
// only while it still points here.
PreviewWindow::~PreviewWindow() {
    model_.RemoveObserver(this);
    if (parts_.windows.preview == this) parts_.windows.preview = nullptr;
    parts_.windows.Leave(ToolRole::Preview, this);
}

bool PreviewWindow::Create() {
    ui::FormOptions o;
    o.className = kClassName;
    o.caption = CaptionText(capPreviewWindow, model_.CurrentLanguage());
    o.style = ui::FormStyle::ToolWindow;
    o.left = 0;
    o.top = 40;
    o.clientWidth = kClientWidth;
    o.clientHeight = kClientHeight;
    o.imeOff = true;
    // Releasing Alt here ends a view rotation; it must not open the system menu.
    o.keepAltFromMenu = true;
    o.background = COLOR_ACTIVEBORDER;
    o.placeX = L"PreviewX";  // the settings' names are fixed
    o.placeY = L"PreviewY";
    o.placeWidth = L"PreviewWidth";
    o.placeHeight = L"PreviewHeight";
    return ui::Form::Create(o);
}

void PreviewWindow::FormCreate() {
    // The paint box starts at 1 x 1 and hidden. Rebuild gives it the picture's bounds, and the
    // first Redraw after a clear shows it.
    paintBox.Create(Handle(), 0, 0, 1, 1);
    ::ShowWindow(paintBox.Handle(), SW_HIDE);
    paintBox.onPaint = [this](HDC dc) { PaintPicture(dc); };
    paintBox.onMouseDown = [this](ui::MouseButton b, unsigned, int, int) { PictureDown(b); };
    paintBox.onMouseUp = [this](ui::MouseButton b, unsigned, int, int) { PictureUp(b); };
    // Moves over the captured picture take a step at once, besides the tick's polling.
    paintBox.onMouseMove = [this](unsigned, int, int) {
        if (!dragging_) return;
        TrackDrag();
        // The step itself can end the drag when the button is found released, and then no redraw
        // follows.
        if (dragging_) Redraw();
    };
    // Stale so that the first Redraw rebuilds, serials 0 so that no window counts as drawn or
    // shown, and cleared so that painting shows the button face.
    stale_ = true;
    shownSerial_ = drawnSerial_ = 0;
    cleared_ = true;
    model_.AddObserver(this);
    parts_.windows.Join(ToolRole::Preview, this);
    parts_.windows.preview = this;
}

void PreviewWindow::FormDestroy() {
    model_.RemoveObserver(this);
    if (parts_.windows.preview == this) parts_.windows.preview = nullptr;
    parts_.windows.Leave(ToolRole::Preview, this);
}

void PreviewWindow::SetDefaultPosition() {
    if (Handle())
        SetWindowPos(Handle(), nullptr, 0, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PreviewWindow::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language)
        SetCaption(CaptionText(capPreviewWindow, model_.CurrentLanguage()));
}

// A minimised window, or a client less than 1 px in either direction, counts as empty, and the fit
// is then made for 0 x 0.
bool PreviewWindow::ClientEmpty() const {
    return !Handle() || IsIconic(Handle()) || ClientWidth() < 1 || ClientHeight() < 1;
}

// This only marks the picture stale; the new size is applied at the next Redraw.
void PreviewWindow::FormResize() {
    stale_ = true;
}

// ---- Picture --------------------------------------------------------------------------

void PreviewWindow::SizeFor(const Paper& paper) {
    const bool empty = ClientEmpty();
    const PreviewFit fit = FitPreview(paper.Width(), paper.Height(), empty ? 0 : ClientWidth(),
                                      empty ? 0 : ClientHeight());
    SizePreviewSurfaces(paper, fit);
    stale_ = true;
}

void PreviewWindow::Rebuild(const Paper& paper) {
    const bool empty = ClientEmpty();
    const PreviewFit fit = FitPreview(paper.Width(), paper.Height(), empty ? 0 : ClientWidth(),
                                      empty ? 0 : ClientHeight());
    // stale_ is cleared only when sizing succeeds, and the paint box is moved only when there is a
    // client to show it in.
    if (!SizePreviewSurfaces(paper, fit)) return;  // stays stale
    if (!empty) paintBox.SetBounds(fit.left, fit.top, fit.width, fit.height);
    RebuildPreviewImage(paper);
    stale_ = false;
}

void PreviewWindow::Redraw() {
    DrawingWindow* window = parts_.documents.Active();
    if (!Handle() || !window || !window->PaperReady()) return;
    const Paper& paper = *window->GetPaper();
    // Also while minimised: the paper's preview image then gets a small size of its
    // shape rather than staying at a few pixels.
    if (stale_) Rebuild(paper);
    if (ClientEmpty()) return;
    Surface& buffer = paper.PreviewWindowBuffer();
    // The frame is computed from the drawing window's client size, so it marks what that window
    // shows.
    const FrameView view = FrameViewOf(paper, window->ClientWidth(), window->ClientHeight());
    DrawPreviewFrame(paper.PreviewImage(), buffer,
                     ComputePreviewFrame(view, buffer.Width(), buffer.Height()));
    // PaintPicture uses this serial to tell whether the buffer belongs to the active window.
    drawnSerial_ = window->Serial();
    if (cleared_) {
        cleared_ = false;
        ::ShowWindow(paintBox.Handle(), SW_SHOWNA);
        // The margin around the picture goes back from the cleared face to the frame's
        // own colour.
        InvalidateRect(Handle(), nullptr, TRUE);
    }
    ui::WindowPaintTarget target(paintBox.Handle());
    target.Blit(buffer, 0, 0, buffer.Width(), buffer.Height(), 0, 0);
}

void PreviewWindow::PaintPicture(HDC dc) {
    // An uncovered picture shows the last buffer again; it is not rebuilt here.
    DrawingWindow* window = parts_.documents.Active();
    // For example, after the active window changes and before the next Redraw, the serials differ,
    // so the face is filled instead of showing another paper's buffer.
    if (cleared_ || !window || !window->PaperReady() || window->Serial() != drawnSerial_) {
        FillClient(paintBox.Handle(), dc, COLOR_BTNFACE);
        return;
    }
    const Surface& buffer = window->GetPaper()->PreviewWindowBuffer();
    ui::WindowPaintTarget target(paintBox.Handle());
    target.Blit(buffer, 0, 0, buffer.Width(), buffer.Height(), 0, 0);
}

void PreviewWindow::FormPaint(HDC dc) {
    // The form's own area shows the button face while cleared and the frame colour around the
    // picture otherwise.
    FillClient(Handle(), dc, cleared_ ? COLOR_BTNFACE : COLOR_ACTIVEBORDER);
}

void PreviewWindow::Clear() {
    // With both serials at 0, ShowsWindow is false for every window and PaintPicture stops
    // blitting. The state is reset even when there is no handle.
    shownSerial_ = drawnSerial_ = 0;
    dragging_ = false;
    cleared_ = true;
    if (!Handle()) return;
    ::ShowWindow(paintBox.Handle(), SW_HIDE);
    HDC dc = GetDC(Handle());
    FillClient(Handle(), dc, COLOR_BTNFACE);
    ReleaseDC(Handle(), dc);
}

bool PreviewWindow::ShowsWindow(const DrawingWindow& window) const {
    // A serial of 0 never matches, so at creation and after Clear no window counts as shown.
    return shownSerial_ != 0 && shownSerial_ == window.Serial();
}

void PreviewWindow::ShowWindow(DrawingWindow& window) {
    // The picture is forced to rebuild, because the new window's paper may have another size.
    stale_ = true;
    shownSerial_ = window.Serial();
    Redraw();
}

// ---- Drag -----------------------------------------------------------------------------

void PreviewWindow::PictureDown(ui::MouseButton button) {
    if (button == ui::MouseButton::Left) {
        // The starting cursor position is in screen coordinates, so TrackDrag takes a step only
        // once the cursor has moved.
        dragCursor_ = ui::CursorPos();
        dragging_ = true;
    }
    // A press of any button redraws while there is an active window; only the left button starts a
    // drag.
    if (parts_.documents.Active()) Redraw();
}

void PreviewWindow::PictureUp(ui::MouseButton) {
    EndDrag();
}

void PreviewWindow::TrackDrag() {
    if (!dragging_) return;
    // A release that never arrived (the button let go elsewhere) ends the drag too.
    if (!IsKeyDown(VK_LBUTTON)) {
        EndDrag();
        return;
    }
    if (ClientEmpty()) return;
    POINT p = ui::CursorPos();
    // An unmoved cursor takes no step, so polling without movement does not refresh the view.
    if (p.x == dragCursor_.x && p.y == dragCursor_.y) return;
    dragCursor_ = p;
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    const Paper& paper = *window->GetPaper();
    // The point is turned into paint-box coordinates, because the drag target is worked out from a
    // point on the picture.
    ScreenToClient(paintBox.Handle(), &p);
    ViewTransform& view = paper.View();
    const DragTarget t = PreviewDragTarget(
        p.x, p.y, paper.Width(), paper.PreviewWindowBuffer().Width(), view.GetScale(),
        ScrollMargin(), window->ClientWidth(), window->ClientHeight());
    // A rotated view moves by its centre; otherwise the drag sets the scroll bars' positions
    // directly. Either way RefreshView applies the change.
    if (view.Rotated()) {
        view.SetCenter(static_cast<float>(t.centerX), static_cast<float>(t.centerY));
    } else {
        window->horzBar.position = t.posX;
        window->vertBar.position = t.posY;
    }
    window->RefreshView();
}

// ---- Keys -----------------------------------------------------------------------------

void PreviewWindow::FormKeyDown(WORD& key, unsigned shift) {
    // Keys go on to the program's shortcuts only while that window exists.
    if (parts_.windows.shortcuts) parts_.windows.shortcuts->ShortcutKey(key, shift);
}

void PreviewWindow::FormKeyUp(WORD& key, unsigned) {
    // Only the release of Alt acts; other key releases are ignored.
    if (key != kAltKey) return;
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    // Releasing Alt here always ends a rotation, however long Alt was held.
    window->ResetRotation();
    // The drawing window is refreshed first, then the preview, so that the frame matches the
    // unrotated view.
    window->RefreshView();
    Redraw();
}

}  // namespace brisolan
