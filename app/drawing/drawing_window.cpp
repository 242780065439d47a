/*
 * Implements DrawingWindow as a self-freeing MDI child whose document may have no size yet.
 * PaperReady gates nearly every method: it needs layers on the paper, a canvas, and no destruction
 * under way. A loaded canvas becomes visible from FormCreate, and an empty one once its creator
 * calls PaperSized. After that, repaints come from three paths: RecomposeAndRefresh for the whole
 * paper, UpdateRect for one rectangle, and ShowRepaint, which picks a path from an edit's result.
 * FormDestroy tears down in a fixed order: the shared link, the view's paper, the canvas, the tool
 * windows, and the host last.
 */
#include "drawing/drawing_window.h"

#include <algorithm>

#include "base/numeric.h"
#include "document/layer_facts.h"
#include "model/app_model.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "ui/text.h"
#include "view/view_layout.h"

namespace brisolan {

namespace {

// The pen cursor in the application's cursor table.
constexpr int kPenCursor = 8;
// What the arrows of the scroll bars move, in window pixels.
constexpr int32_t kArrowStep = 16;
// The preview image's size until the preview window sizes it.
constexpr int32_t kInitialPreviewSide = 4;

}  // namespace

// The serial comes from the host when the object is built, before any window exists.
DrawingWindow::DrawingWindow(DrawingWindowHost& host, std::unique_ptr<Canvas> canvas)
    : host_(host), canvas_(std::move(canvas)), serial_(host.NewWindowSerial()) {}

DrawingWindow::~DrawingWindow() = default;

bool DrawingWindow::Create() {
    ui::FormOptions o;
    o.className = kClassName;
    o.style = ui::FormStyle::MdiChild;
    const POINT place = host_.NextWindowPlace();
    o.left = place.x;
    o.top = place.y;
    o.imeOff = true;
    o.keepAltFromMenu = true;
    o.background = -1;  // the window paints the desk and the paper itself
    // The object is deleted once its window is destroyed, so no pointer to it may be used after
    // FormDestroy.
    o.freeOnDestroy = true;
    return ui::Form::Create(o);
}

void DrawingWindow::FormCreate() {
    ui::PaperView::FormCreate();
    scaledSmallChange = false;
    pageByClientSide = true;
    horzBar.smallChange = kArrowStep;
    vertBar.smallChange = kArrowStep;
    horzBar.onScroll = [this] { ScrolledByUser(); };
    vertBar.onScroll = [this] { ScrolledByUser(); };
    normalCursor = kPenCursor;
    cursorNumber = kPenCursor;
    // From here until FormDestroy resets it, canvas_ is never null, so later methods only test it
    // for safety.
    if (!canvas_) canvas_ = std::make_unique<Canvas>();
    // The host learns of the window before the paper is shown, so the window is already known when
    // PaperSized runs.
    host_.WindowCreated(Handle(), *this);
    // A loaded canvas already has layers and is shown at once; an empty one waits for its creator
    // to call PaperSized.
    if (canvas_->GetPaper().HasLayers()) PaperSized();
}

bool DrawingWindow::PaperReady() const {
    // destroying_ makes every paint, zoom and edit do nothing during teardown, even while the
    // canvas still exists.
    return !destroying_ && canvas_ && canvas_->GetPaper().HasLayers();
}

void DrawingWindow::PaperSized() {
    if (!PaperReady()) return;
    const Paper& paper = canvas_->GetPaper();
    // The preview window sizes the preview image to its client area; without one the
    // image stays small, but it must have a size for the preview updates to draw into.
    if (PreviewView* preview = host_.Windows().preview)
        preview->SizeFor(paper);
    else
        paper.PreviewImage().SetSize(kInitialPreviewSide, kInitialPreviewSide);
    // The view takes the paper only after the preview image has a size to draw into.
    SetPaper(&paper);
}

void DrawingWindow::Destroy() {
    if (!Handle()) return;
    destroying_ = true;
    // destroying_ is set before the restore, so the resize it causes sees PaperReady false and
    // only fills the desk.
    if (State() == ui::WindowState::Maximized) SetWindowState(ui::WindowState::Normal);
    ui::PaperView::Destroy();
}

// ---- Painting ------------------------------------------------------------------------

void DrawingWindow::FillWholeDesk() {
    // The bars have no range yet: they would stand as two grey squares in the corner.
    ShowBars(false);
    FillDesk(0, 0, ClientWidth(), ClientHeight());
}

void DrawingWindow::RefreshView() {
    if (!PaperReady()) return;
    UpdateView();
}

void DrawingWindow::RefreshRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!PaperReady() || !Handle()) return;
    if (canvas_->GetPaper().View().Rotated()) {
        // The rotated view is rendered as a whole.
        UpdateView();
        return;
    }
    // The bars are laid out first, so the rectangle is painted at the current scroll positions.
    LayoutScrollBars();
    ui::WindowPaintTarget target(Handle());
    canvas_->GetPaper().PaintRect(&target, x, y, width, height);
}

void DrawingWindow::RefreshBox(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!PaperReady() || !Handle()) return;
    const Paper& paper = canvas_->GetPaper();
    const ViewTransform& view = paper.View();
    // A rotated view is repainted whole, desk included. Otherwise the part of the box
    // beside the paper is desk, painted here; RefreshRect keeps to the paper.
    if (!view.Rotated()) {
        const int32_t cw = ClientWidth(), ch = ClientHeight();
        // a and b are the box's corners and p0 and p1 the paper's, all turned into window
        // coordinates by the same view.
        IntPoint a{x, y}, b{x + width, y + height};
        IntPoint p0{0, 0}, p1{paper.Width(), paper.Height()};
        for (IntPoint* p : {&a, &b, &p0, &p1}) view.PaperToScreen(cw, ch, *p);
        // A pixel of slack round the box (window positions are truncated toward zero on
        // either side of the paper's corner); the paper's own pixels are RefreshRect's.
        const RECT box{a.x - 1, a.y - 1, b.x + 1, b.y + 1};
        const RECT paperArea{p0.x, p0.y, p1.x, p1.y};
        // The left and right strips are kept to the rows where the box overlaps the paper, so they
        // never overlap the top and bottom strips.
        const LONG midTop = std::max(box.top, paperArea.top);
        const LONG midBottom = std::min(box.bottom, paperArea.bottom);
        // Example: paper on screen at x 100..500, y 50..350, and a slack box at 79..121 by 39..61.
        // The top strip is 79..121 by 39..50 and the left strip is 79..100 by 50..61. The bottom
        // strip (top 350 is past bottom 61) and the right strip (left 500 is past right 121) are
        // empty.
        const RECT desk[] = {
            {box.left, box.top, box.right, std::min(box.bottom, paperArea.top)},
            {box.left, std::max(box.top, paperArea.bottom), box.right, box.bottom},
            {box.left, midTop, std::min(box.right, paperArea.left), midBottom},
            {std::max(box.left, paperArea.right), midTop, box.right, midBottom},
        };
        // A strip is empty when the box does not reach past the paper on that side, and it is
        // skipped.
        for (const RECT& r : desk)
            if (r.right > r.left && r.bottom > r.top)
                FillDesk(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // The paper's own pixels are painted in both cases; for a rotated view RefreshRect repaints
    // the whole view.
    RefreshRect(x, y, width, height);
}

void DrawingWindow::FitAndCenter() {
    if (!PaperReady() || State() != ui::WindowState::Normal) return;
    const Paper& paper = canvas_->GetPaper();
    FitToPaper();
    LayoutScrollBars();  // ranges the bars for the paper, which are then centred
    const float s = paper.View().GetScale();
    // The scaled paper size goes in, truncated: a 640-pixel-wide paper at scale 0.5 passes 320.
    horzBar.position = CenteredPosition(horzBar.maximum, TruncToInt(paper.Width() * s));
    vertBar.position = CenteredPosition(vertBar.maximum, TruncToInt(paper.Height() * s));
}

void DrawingWindow::RecomposeAndRefresh() {
    if (!PaperReady()) return;
    const Paper& paper = canvas_->GetPaper();
    // Composing comes first so the view and the preview read the finished pixels.
    paper.ComposeAll();
    UpdateView();
    paper.UpdatePreviewAll();
}

void DrawingWindow::UpdateRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!PaperReady()) return;
    const Paper& paper = canvas_->GetPaper();
    paper.ComposeRect(x, y, width, height);
    paper.UpdatePreview(x, y, width, height);
    RefreshRect(x, y, width, height);
}

void DrawingWindow::TellLayersChanged() {
    ToolWindows& windows = host_.Windows();
    // Tool windows that do not exist are skipped.
    if (windows.layers) windows.layers->UpdateList(GetPaper());
    if (windows.preview) windows.preview->MarkStale();
}

void DrawingWindow::ShowRepaint(const Repaint& repaint) {
    if (!PaperReady()) return;
    const Paper& paper = canvas_->GetPaper();
    switch (repaint.area) {
        case RepaintArea::None:
            break;
        // Only the preview and the window pixels are updated here; the rectangle itself is not
        // recomposed, unlike UpdateRect.
        case RepaintArea::Rect: {
            const PixelRect& r = repaint.rect;
            paper.UpdatePreview(r.X, r.Y, r.W, r.H);
            RefreshRect(r.X, r.Y, r.W, r.H);
            break;
        }
        case RepaintArea::All:
            RecomposeAndRefresh();
            break;
    }
}

void DrawingWindow::ShowPlayedRect(const PixelRect& r) {
    if (!PaperReady() || !Handle()) return;
    const Paper& paper = canvas_->GetPaper();
    paper.UpdatePreview(r.X, r.Y, r.W, r.H);
    // The preview is updated before this check, so a rotated view gets it as well.
    if (paper.View().Rotated()) {
        UpdateView();
        return;
    }
    // Unlike RefreshRect, the scroll bars are not laid out again.
    ui::WindowPaintTarget target(Handle());
    paper.PaintRect(&target, r.X, r.Y, r.W, r.H);
}

void DrawingWindow::FormPaint(HDC dc) {
    if (PaperReady())
        ui::PaperView::FormPaint(dc);
    else
        FillWholeDesk();
    // Every paint asks for the update tick, whether or not the paper is ready.
    host_.WantTick(true);
}

void DrawingWindow::FormResize() {
    if (PaperReady())
        RefreshView();
    else if (Handle())
        FillWholeDesk();
}

void DrawingWindow::FormActivate() {
    host_.WantTick(true);
}

void DrawingWindow::ScrolledByUser() {
    // The preview window is redrawn before the view repaints.
    if (PreviewView* preview = host_.Windows().preview) preview->Redraw();
    RefreshView();
}

// ---- Zoom and scrolling ----------------------------------------------------------------

void DrawingWindow::ZoomInAt(bool fit, int32_t x, int32_t y) {
    if (!PaperReady()) return;
    ViewTransform& view = canvas_->GetPaper().View();
    // At the end of the zoom range it returns before CenterOn: no scroll, no caption change and no
    // repaint.
    if (!view.CanZoomIn()) return;
    view.ZoomIn();
    CenterOn(fit, x, y);
}

void DrawingWindow::ZoomOutAt(bool fit, int32_t x, int32_t y) {
    if (!PaperReady()) return;
    ViewTransform& view = canvas_->GetPaper().View();
    if (!view.CanZoomOut()) return;
    view.ZoomOut();
    CenterOn(fit, x, y);
}

void DrawingWindow::ZoomResetAt(bool fit, int32_t x, int32_t y) {
    if (!PaperReady()) return;
    canvas_->GetPaper().View().ResetZoom();
    CenterOn(fit, x, y);
}

void DrawingWindow::FormKeyDown(WORD& key, unsigned shift) {
    // The zoom keys are the shortcut handler's: the view's own handling would zoom twice.
    WORD viewKey = (key == ui::kKeyPadPlus || key == ui::kKeyPadMinus) ? 0 : key;
    ui::PaperView::FormKeyDown(viewKey, shift);
    host_.KeyDown(*this, key);
}

void DrawingWindow::FormKeyUp(WORD& key, unsigned shift) {
    ui::PaperView::FormKeyUp(key, shift);
    host_.KeyUp(*this, key);
}

void DrawingWindow::KeyZoom(bool zoomIn, bool fit, int32_t x, int32_t y) {
    if (zoomIn)
        ZoomInAt(fit, x, y);
    else
        ZoomOutAt(fit, x, y);
}

void DrawingWindow::CenterOn(bool fit, int32_t x, int32_t y) {
    if (!PaperReady()) return;
    const Paper& paper = canvas_->GetPaper();
    if (fit) FitToPaper();  // only in the normal window state
    // The point is pulled onto the paper: x = -20 becomes 0, and x = 900 on an 800-wide paper
    // becomes 800.
    x = std::clamp(x, 0, paper.Width());
    y = std::clamp(y, 0, paper.Height());
    // The bars take the new scale's range first: the positions are kept within the
    // range when the view is laid out.
    LayoutScrollBars();
    const float s = paper.View().GetScale();
    const int32_t m = ScrollMargin();
    horzBar.position = PositionForCenter(m, x, s, ClientWidth());
    vertBar.position = PositionForCenter(m, y, s, ClientHeight());
    UpdateCaption();
    // The brush window shows the current brush again after the scale changed.
    if (BrushView* brush = host_.Windows().brush) brush->ShowBrush(host_.Model().CurrentBrush());
    RefreshView();
}

void DrawingWindow::ResetRotation() {
    if (!PaperReady()) return;
    ViewTransform& view = canvas_->GetPaper().View();
    if (!view.Rotated()) return;
    view.SetAngle(0);
    const float s = view.GetScale();
    const int32_t m = ScrollMargin();
    // Example: scale 2, centerX 300, margin 10 and a client width of 400 give 10 + 600 - 200 =
    // 410.
    horzBar.position = m + TruncToInt(s * view.centerX) - ClientWidth() / 2;
    vertBar.position = m + TruncToInt(s * view.centerY) - ClientHeight() / 2;
    ShowBars(true);
}

void DrawingWindow::UpdateCaption() {
    if (!canvas_) return;
    const Paper& paper = canvas_->GetPaper();
    std::wstring caption = ui::Utf8ToWide(paper.GetCaption(paper.Sharing().shared));
    // The suffix shows the progress truncated to a whole percent and the milliseconds since
    // playbackStart.
    if (playing)
        caption += L" : <" + host_.Model().Messages().msgPlaybackRunning + L" : " +
                   std::to_wstring(TruncToInt(canvas_->Recording().Progress())) + L"[%] : " +
                   std::to_wstring(ui::Now() - playbackStart) + L"[ms]>";
    SetCaption(caption);
}

// ---- Undo ------------------------------------------------------------------------------

void DrawingWindow::Undo() {
    // A playback reads the recording that the undo record would be written into.
    if (!PaperReady() || playing || canvas_->InStroke()) return;
    // Undo acts on the layer that is current at this moment.
    const int32_t layer = canvas_->GetPaper().ReadLayers().CurrentIndex();
    const EditResult result = canvas_->Undo(layer);
    // When no step was applied, nothing is repainted.
    if (result.applied) ShowRepaint(result.repaint);
}

// ---- Closing ---------------------------------------------------------------------------

void DrawingWindow::FormClose(ui::CloseAction& action) {
    // Free is the default, and any answer but Yes turns it into None, which keeps the window open.
    action = ui::CloseAction::Free;
    if (ui::ShowMessageBox(Handle(), host_.Model().Messages().msgCloseWindow, L"Brisolan",
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
        action = ui::CloseAction::None;
}

void DrawingWindow::FormDestroy() {
    // Set here as well, because closing destroys the window without going through Destroy.
    destroying_ = true;
    if (canvas_) {
        // The session's closing steps run while the paper still exists.
        if (shared) shared->Closing(*this);
        // The view drops the paper before the canvas is freed, so nothing paints through a freed
        // paper.
        SetPaper(nullptr);
        canvas_.reset();
        // The tick is given up only when there was a document to lose.
        host_.WantTick(false);
    }
    shared.reset();
    ToolWindows& windows = host_.Windows();
    if (windows.layers) windows.layers->ClearList();
    if (windows.preview) windows.preview->Clear();
    // The host hears of the destruction last, after the tool windows were cleared.
    host_.WindowDestroyed(Handle(), *this);
}

void RefreshPaper(DrawingWindow& window, bool refit, bool compose) {
    if (!window.PaperReady()) return;
    const Paper& paper = *window.GetPaper();
    if (refit) window.FitAndCenter();
    // compose is false when the caller has just composed the paper itself.
    if (compose) paper.ComposeAll();
    window.UpdateCaption();
    window.RefreshView();
    window.TellLayersChanged();
}

POINT ViewCenter(DrawingWindow& window) {
    // A window without a paper gives the point (0, 0).
    int32_t x = 0, y = 0;
    if (const Paper* paper = window.GetPaper())
        paper->View().GetViewCenter(window.ClientWidth(), window.ClientHeight(), x, y);
    return POINT{x, y};
}

}  // namespace brisolan
