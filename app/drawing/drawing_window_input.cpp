// The drawing window's mouse tools: presses, moves, releases, the double click and
// the wheel, joining the shared tool state with the pen path. Every change a tool
// makes to a layer goes through the canvas, which records it in the window's own
// stream in the same step.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "base/numeric.h"
#include "document/canvas.h"
#include "document/layer_facts.h"
#include "drawing/drawing_window.h"
#include "drawing/pen_router.h"
#include "drawing/tool_mode.h"
#include "drawing/wintab.h"
#include "layers/selection.h"
#include "model/app_model.h"
#include "model/tool_windows.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "ui/window_paint_target.h"
#include "view/view.h"

namespace brisolan {

// Converts a client pixel to paper coordinates with the paper view's ScreenToPaper, which changes
// the point in place and is given the client width and height.
IntPoint DrawingWindow::PaperPoint(int32_t x, int32_t y) const {
    IntPoint p{x, y};
    canvas_->GetPaper().View().ScreenToPaper(ClientWidth(), ClientHeight(), p);
    return p;
}

// For example, a drag that maps to paper x 40000 is recorded at x 32767, so a point far off the
// paper still fits a record.
IntPoint DrawingWindow::RecordPoint(int32_t x, int32_t y) const {
    // Records store points as signed 16-bit values.
    const IntPoint p = PaperPoint(x, y);
    return IntPoint{std::clamp(p.x, -32768, 32767), std::clamp(p.y, -32768, 32767)};
}

// Maps a client pixel to paper coordinates through scale, origin and scroll only, leaving rotation
// out; the zoom calls use it as their anchor. When the paper is inset (origin above zero), the
// origin is taken off; otherwise the scroll is added. With scale 2, x 300 and originX 100 this
// gives 150 - 50 = 100; with originX 0 and scrollX 40 it gives 150 + 40 = 190, truncated to int.
IntPoint DrawingWindow::UnrotatedPaperPoint(int32_t x, int32_t y) const {
    const ViewTransform& view = canvas_->GetPaper().View();
    const float s = view.GetScale();
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    IntPoint p;
    p.x = view.originX > 0 ? TruncToInt(fx / s - static_cast<float>(view.originX) / s)
                           : TruncToInt(fx / s + static_cast<float>(view.scrollX));
    p.y = view.originY > 0 ? TruncToInt(fy / s - static_cast<float>(view.originY) / s)
                           : TruncToInt(fy / s + static_cast<float>(view.scrollY));
    return p;
}

void DrawingWindow::FormDeactivate() {
    // Another window takes the input: a stroke left open here would never be closed.
    host_.Pen().CloseStrokeOf(*this);
}

void DrawingWindow::FormMouseDown(ui::MouseButton button, unsigned, int x, int y) {
    // The double click sets this flag. The press that comes next is dropped whole, before downX
    // and downY are stored, so it starts no drag and adds no vertex.
    if (ignoreNextPress) {
        ignoreNextPress = 0;
        return;
    }
    // These are stored before the PaperReady check so that FormMouseUp can always tell a click
    // without movement.
    downX = x;
    downY = y;
    if (!PaperReady()) return;
    const Paper& paper = canvas_->GetPaper();
    ToolMode& tools = host_.Tools();
    // The drags below work from the screen cursor position; shape points instead use that position
    // turned into client and then record coordinates.
    const POINT c = ui::CursorPos();
    tools.UpdateKeyModes();

    if (button == ui::MouseButton::Left) {
        buttonDown = 1;
        tools.BeginScroll(c.x, c.y);
        tools.BeginRotate(c.x, c.y);
        tools.BeginWidthDrag(c.x, c.y, host_.Model().CurrentBrush().width);
        // While the window plays a stream, a press starts no layer move and no shape point.
        if (!playing) {
            tools.BeginMove(c.x, c.y);
            POINT q = c;
            ScreenToClient(Handle(), &q);
            // Shape vertices are kept as clamped record points, the same space the canvas edits
            // take.
            const IntPoint p = RecordPoint(q.x, q.y);
            tools.AddPolygonVertex(p);
            tools.BeginLine(p);
            tools.BeginRectangle(p);
        }
    }
    // A right press takes back the last polygon vertex. The refresh wipes the old outline before
    // the rubber band is drawn again at the press.
    if (button == ui::MouseButton::Right) {
        tools.RemoveLastVertex();
        RefreshView();
        tools.DrawRubberBand(*this, paper, x, y);
    }
    const ToolKind tool = tools.Tool();
    // The right button picks a colour with the pen tool and the left button with the eyedropper,
    // but never while a stroke is open.
    if (((button == ui::MouseButton::Right && tool == tkPen) ||
         (button == ui::MouseButton::Left && tool == tkEyedropper)) &&
        !canvas_->InStroke())
        PickColor(x, y);

    const bool ctrl = IsKeyDown(VK_CONTROL), alt = IsKeyDown(VK_MENU), space = IsKeyDown(VK_SPACE);
    // Ctrl+Space with a click zooms in, and with Alt added zooms out, anchored at the unrotated
    // paper point under the click.
    if (ctrl && space) {
        const IntPoint q = UnrotatedPaperPoint(x, y);
        if (alt)
            ZoomOutAt(false, q.x, q.y);  // nothing at the smallest zoom
        else
            ZoomInAt(false, q.x, q.y);  // nothing at the largest
    }
}

void DrawingWindow::PickColor(int32_t x, int32_t y) {
    const Paper& paper = canvas_->GetPaper();
    IntPoint p = PaperPoint(x, y);
    // Both reads take the nearest paper pixel for a point beside the paper.
    p.x = std::clamp(p.x, 0, paper.Width() - 1);
    p.y = std::clamp(p.y, 0, paper.Height() - 1);
    uint32_t color;
    // With Ctrl held, only the current layer is read; if that read fails, the brush stays
    // unchanged.
    if (IsKeyDown(VK_CONTROL)) {
        const LayerFacts layers = paper.ReadLayers();
        if (!layers.Pixel(layers.CurrentIndex(), p.x, p.y, color)) return;
    } else {
        color = paper.Composite().GetPixel(p.x, p.y);
    }
    // Alpha is dropped on both sides of the compare, so 0xFF336699 against a brush of 0x00336699
    // counts as the same colour and sends no notification.
    color &= 0xFFFFFF;
    Brush& brush = host_.Model().CurrentBrush();
    if (color == (brush.color & 0xFFFFFF)) return;
    brush.SetColor(color);
    host_.Model().BrushColorChanged();  // the colour window follows
}

void DrawingWindow::FormMouseMove(unsigned, int x, int y) {
    ToolMode& tools = host_.Tools();
    tools.UpdateKeyModes();
    tools.ApplyCursor(*this);
    if (PaperReady()) tools.DrawRubberBand(*this, canvas_->GetPaper(), x, y);
    // Scroll, rotate, move and width drags follow the mouse before the pen path sees the sample.
    TrackToolDrags();
    // While the tablet's pen is near, the tablet drives the pen path.
    PenRouter& pen = host_.Pen();
    if (pen.TabletDrivesPen()) return;
    // The mouse acts as a pen of full pressure in client coordinates. In the PenUp call the 1.0 is
    // the altitude, which is positive, so it never switches the brush to the eraser.
    if (buttonDown)
        pen.PenDown(x, y, 1.0f, 1.0f, false);
    else
        pen.PenUp(x, y, 1.0f, false);
}

void DrawingWindow::FormMouseUp(ui::MouseButton, unsigned, int x, int y) {
    // Altitude 0 is not negative, so this closes any open stroke without an eraser switch.
    if (buttonDown) host_.Pen().PenUp(x, y, 0.0f, false);
    ToolMode& tools = host_.Tools();
    if (!PaperReady()) {
        buttonDown = 0;
        return;
    }
    // Only the press point exists yet, so the line or rectangle would have no size.
    if (x == downX && y == downY && (tools.IsRectangleTool() || tools.IsLineTool()) &&
        tools.PointCount() == 1) {
        // A click without movement: no shape, and the current selection goes.
        canvas_->ClearCurrentSelection();
        tools.ClearPoints();
        RefreshView();
        buttonDown = 0;
        return;
    }
    // Scroll and rotate end before the layer move is applied. The line or rectangle then takes the
    // release point as its second corner, and buttonDown is cleared on every way out.
    tools.EndScroll();
    tools.EndRotate();
    ApplyLayerMove();
    tools.EndWidthDrag();
    if (tools.IsLineTool() && tools.ShapeReady()) ApplyLine(x, y);
    if (tools.IsRectangleTool() && tools.ShapeReady()) ApplyRectangle(x, y);
    tools.UpdateKeyModes();
    tools.ApplyCursor(*this);
    buttonDown = 0;
}

void DrawingWindow::ApplyLayerMove() {
    ToolMode& tools = host_.Tools();
    // This is read before EndMove, so the code still knows that a shifted preview was on screen
    // even when EndMove reports no offset.
    const bool wasMoving = tools.moveState == dsDragging;
    const Paper& paper = canvas_->GetPaper();
    int32_t dx = 0, dy = 0;
    // EndMove turns the drag into paper offsets using the view angle and scale. OffsetLayer then
    // changes the current layer and records the change.
    if (tools.EndMove(paper.View().angle, paper.View().GetScale(), dx, dy)) {
        ui::WaitCursor wait;
        const EditResult r = canvas_->OffsetLayer(paper.ReadLayers().CurrentIndex(), dx, dy);
        ShowRepaint(r.repaint);
        RecomposeAndRefresh();
    } else if (wasMoving) {
        // The live preview showed the layer shifted: show it where it stays.
        RecomposeAndRefresh();
    }
}

void DrawingWindow::ApplyLine(int32_t x, int32_t y) {
    ToolMode& tools = host_.Tools();
    ui::WaitCursor wait;
    const Paper& paper = canvas_->GetPaper();
    const IntPoint e = RecordPoint(x, y);
    // The start point is the record point taken at the press.
    const IntPoint b = tools.Points()[0];
    Brush& brush = host_.Model().CurrentBrush();
    // The layer index and quantized parameters are set the same way the pen path sets them before
    // a stroke, so the brush used live matches the recorded one.
    brush.SetLayerIndex(paper.ReadLayers().CurrentIndex());
    brush.QuantizeParameters();
    ShowRepaint(canvas_->Line(brush, b.x, b.y, e.x, e.y).repaint);
    RefreshView();
    tools.ClearPoints();
}

void DrawingWindow::ApplyRectangle(int32_t x, int32_t y) {
    ToolMode& tools = host_.Tools();
    ui::WaitCursor wait;
    const Paper& paper = canvas_->GetPaper();
    const IntPoint e = RecordPoint(x, y);
    const IntPoint b = tools.Points()[0];
    // The corners are put in order, so for example b (50,20) and e (10,40) give left 10, top 20, w
    // 40, h 20.
    const int32_t left = std::min(b.x, e.x), top = std::min(b.y, e.y);
    const int32_t w = std::abs(e.x - b.x), h = std::abs(e.y - b.y);
    const int32_t layer = paper.ReadLayers().CurrentIndex();
    // Fill mode paints the rectangle in the brush colour with alpha dropped; otherwise the
    // rectangle is cleared.
    const EditResult r = tools.FillMode()
                             ? canvas_->FillRect(layer, left, top, w, h,
                                                 host_.Model().CurrentBrush().color & 0xFFFFFF)
                             : canvas_->ClearRect(layer, left, top, w, h);
    // The update area gets a 2-pixel margin on each side around the changed rectangle.
    if (r.applied) UpdateRect(left - 2, top - 2, w + 4, h + 4);
    // The outline's last place may reach over the desk, which the paper's repaint keeps out of.
    tools.EraseRubberBand(*this, paper);
    tools.ClearPoints();
}

void DrawingWindow::FormDblClick() {
    ToolMode& tools = host_.Tools();
    // Nothing happens unless the tool state accepts closing a polygon.
    if (!PaperReady() || !tools.ClosePolygon()) return;
    ui::WaitCursor wait;
    // This makes the press that follows the double click be ignored, so it cannot open a new
    // polygon.
    ignoreNextPress = 1;
    if (tools.ShapeReady()) {
        const Paper& paper = canvas_->GetPaper();
        const int32_t n = tools.PointCount();
        const std::span<const IntPoint> points(tools.Points(), static_cast<size_t>(n));
        int32_t rx = 0, ry = 0, rw = 0, rh = 0;
        // The polygon's bounding box becomes the update area when the edit is applied.
        PolygonBounds(points.data(), n, rx, ry, rw, rh);
        const int32_t layer = paper.ReadLayers().CurrentIndex();
        const EditResult r =
            tools.FillMode()
                ? canvas_->FillPolygon(layer, host_.Model().CurrentBrush().color & 0xFFFFFF, points)
                : canvas_->ClearPolygon(layer, points);
        if (r.applied) UpdateRect(rx, ry, rw, rh);
        tools.EraseRubberBand(*this, paper);
        tools.ClearPoints();
    } else {
        tools.ClearPoints();
        RefreshView();
    }
}

bool DrawingWindow::FormMouseWheel(unsigned, int delta, POINT pos) {
    // The event is reported as handled even when nothing happens.
    if (!PaperReady() || delta == 0) return true;
    // The wheel position comes in screen coordinates and must be made client coordinates before
    // the anchor is mapped.
    ScreenToClient(Handle(), &pos);
    const IntPoint q = UnrotatedPaperPoint(pos.x, pos.y);
    // Toward the user zooms in, away zooms out; nothing past the ends.
    if (delta < 0)
        ZoomInAt(false, q.x, q.y);
    else
        ZoomOutAt(false, q.x, q.y);
    return true;
}

bool DrawingWindow::TrackToolDrags() {
    ToolMode& tools = host_.Tools();
    if (!PaperReady()) return false;
    const Paper& paper = canvas_->GetPaper();
    bool changed = false;
    // The bars and the view centre are compared before and after tracking, so nothing is
    // repainted, and the preview window is not redrawn, unless the scroll really moved.
    if (tools.scrollState == dsDragging) {
        int32_t h = horzBar.position, v = vertBar.position;
        const float cx = paper.View().centerX, cy = paper.View().centerY;
        if (tools.TrackScroll(paper, h, v) &&
            (h != horzBar.position || v != vertBar.position || cx != paper.View().centerX ||
             cy != paper.View().centerY)) {
            horzBar.position = h;
            vertBar.position = v;
            RefreshView();
            if (PreviewView* preview = host_.Windows().preview) preview->Redraw();
            changed = true;
        }
    }
    if (tools.TrackRotate(paper, ClientWidth(), ClientHeight())) {
        RefreshView();
        changed = true;
    }
    if (tools.TrackMove(paper)) {
        // While dragging, the composite is rebuilt with the current layer shifted by the drag
        // offset; the layer itself changes only in ApplyLayerMove.
        paper.ComposeAllShifted(paper.ReadLayers().CurrentIndex(), tools.MoveOffsetX(),
                                tools.MoveOffsetY());
        UpdateView();
        changed = true;
    }
    float width = 0;
    // A width change updates the brush and the brush window, but it does not count as a view
    // change in the return value.
    if (tools.TrackWidthDrag(paper, width)) {
        Brush& brush = host_.Model().CurrentBrush();
        if (brush.width != width) {
            brush.SetWidth(width);
            host_.Model().BrushChanged();  // the brush window follows
        }
    }
    return changed;
}

// ---- The pen path's side ------------------------------------------------------------------

void DrawingWindow::ShowPenRepaint(const Repaint& repaint) {
    // The bars cannot change while the pen draws: the segment is only painted.
    if (repaint.area != RepaintArea::Rect || !PaperReady() || !Handle() ||
        canvas_->GetPaper().View().Rotated()) {
        ShowRepaint(repaint);
        return;
    }
    // On the fast path only the stroke's rectangle is updated in the preview and painted straight
    // into the window. A rotated view, a repaint that is not a rectangle, or a window without a
    // handle falls back to ShowRepaint.
    const Paper& paper = canvas_->GetPaper();
    const PixelRect& r = repaint.rect;
    paper.UpdatePreview(r.X, r.Y, r.W, r.H);
    ui::WindowPaintTarget target(Handle());
    paper.PaintRect(&target, r.X, r.Y, r.W, r.H);
}

}  // namespace brisolan
