/*
 * Turns mouse and tablet samples into strokes on the drawing windows' canvases. PenDown opens a
 * stroke on the first sample while the button is down, adds points spaced by PenSpacing, and
 * closes the record once it grows too long. PenUp and EndStroke close a stroke with a final point
 * of zero pressure. strokeOwner_ keeps a stroke in the window that began it, and StrokeOwner drops
 * that owner once its canvas has no open stroke. StartTablet routes application messages to
 * AppMessage, which feeds tablet samples, in screen coordinates, into PenDown and PenUp.
 */
#include "drawing/pen_router.h"

#include <algorithm>
#include <cmath>

#include "document/canvas.h"
#include "document/layer_facts.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/tool_mode.h"
#include "drawing/wintab.h"
#include "model/app_model.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "view/view.h"

namespace brisolan {

namespace {

// A stroke of more points than this is closed (the record holds up to 65535).
constexpr int32_t kPenStrokePointLimit = 60000;

// While any of these keys is held, PenDown draws nothing.
constexpr int32_t kModifierKeys[] = {VK_SHIFT, VK_SPACE, VK_CONTROL, VK_MENU, 'M', 'X',
                                     'A',      'S',      'D',        'F',     'E', 'R'};

// The paper point of a pen position in the window (screen or client pixels).
IntPoint PaperPointOf(const DrawingWindow& w, int32_t x, int32_t y, bool screen) {
    POINT p{x, y};
    if (screen) ScreenToClient(w.Handle(), &p);
    return w.RecordPoint(p.x, p.y);
}

}  // namespace

bool PenRouter::IsModifierKeyDown() {
    bool held = false;
    for (int32_t key : kModifierKeys) held = IsKeyDown(key) || held;
    return held;
}

// A brush wider than 5 is spaced a quarter of its size at the last pressure plus 2, so size 20
// gives 7. Narrower brushes use 4 at zoom index -2, 3 at -1, and 2 otherwise.
float PenSpacing(int32_t zoomIndex, const Brush& brush) {
    if (brush.width > 5.0f) return brush.SizeAtPressure(brush.HistoryPressure(0)) / 4 + 2;
    if (zoomIndex == -2) return 4.0f;
    if (zoomIndex == -1) return 3.0f;
    return 2.0f;
}

PenRouter::PenRouter(ui::Form& frame, Documents& documents, AppModel& model, ToolMode& tools)
    : frame_(frame), documents_(documents), model_(model), tools_(tools) {}

PenRouter::~PenRouter() = default;

void PenRouter::PenDown(int32_t x, int32_t y, float pressure, float altitude, bool screen) {
    (void)altitude;
    // Each condition is looked at, as the sample comes.
    DrawingWindow* active = documents_.Active();
    // Samples count only while the frame is the active window.
    const bool frameActive = GetActiveWindow() == frame_.Handle();
    const bool modifier = IsModifierKeyDown();
    if (!active || !frameActive || modifier) return;
    // A stroke goes on in the window that opened it.
    DrawingWindow* w = StrokeOwner();
    if (!w) w = active;
    if (w->playing || tools_.Tool() != tkPen || !w->PaperReady()) return;
    Canvas& canvas = *w->GetCanvas();
    const IntPoint p = PaperPointOf(*w, x, y, screen);
    // The input time is taken even when the button is up, so hovering counts as input.
    w->lastInputTime = ui::Now();
    if (!w->buttonDown) return;
    // A NaN pressure becomes 0, and any pressure is then held to the range 0 to 1.
    pressure = std::clamp(std::isnan(pressure) ? 0.0f : pressure, 0.0f, 1.0f);
    const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);

    if (!canvas.InStroke()) {
        Brush& brush = model_.CurrentBrush();
        brush.SetLayerIndex(canvas.GetPaper().ReadLayers().CurrentIndex());
        // The record keeps the parameters in 1/256 steps: the live brush takes them so.
        brush.QuantizeParameters();
        const EditResult r = canvas.BeginStroke(brush, px, py, pressure);
        if (r.applied) {
            strokeOwner_ = w;
            lastX_ = p.x;
            lastY_ = p.y;
        }
        w->ShowPenRepaint(r.repaint);
        return;
    }
    if (canvas.Recording().WrittenPoints() > kPenStrokePointLimit) {
        // Split: the record is closed here; the next sample opens a new stroke.
        w->ShowRepaint(canvas.EndStroke().repaint);
        // Clearing the owner lets the next sample open a fresh stroke in whichever window is
        // active.
        strokeOwner_ = nullptr;
        return;
    }
    const Brush& stroke = canvas.PlayBrush();
    const float d = PenSpacing(canvas.GetPaper().View().zoomIndex, stroke);
    const long double dx = static_cast<long double>(px) - stroke.HistoryX(0);
    const long double dy = static_cast<long double>(py) - stroke.HistoryY(0);
    const float r = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    // A sample closer to the last stroke point than the spacing is dropped once two points exist.
    // With d 2, a last point of (10,10) and a sample at (11,11), r is about 1.41 and no point is
    // added.
    if (canvas.Recording().WrittenPoints() < 2 || r > d) {
        w->ShowPenRepaint(canvas.StrokePoint(px, py, pressure).repaint);
        lastX_ = p.x;
        lastY_ = p.y;
    }
}

void PenRouter::PenUp(int32_t x, int32_t y, float altitude, bool screen) {
    DrawingWindow* active = documents_.Active();
    DrawingWindow* w = StrokeOwner();
    if (!w) w = active;
    if (!w || w->playing) return;

    // The pen's eraser end hovering: the brush becomes the eraser until the pen leaves
    // (the brush window, following, selects its tab).
    Brush& brush = model_.CurrentBrush();
    // The eraserSwitched flag stops a second switch from overwriting the saved kind.
    if (altitude < 0 && brush.GetKind() != bkEraser && !eraserSwitched) {
        eraserSwitched = true;
        kindBeforeEraser = brush.GetKind();
        brush.SetKind(bkEraser);
        model_.BrushChanged();
    }
    if (!w->PaperReady()) return;
    const IntPoint p = PaperPointOf(*w, x, y, screen);
    if (!w->GetCanvas()->InStroke()) return;
    EndStroke(*w, p.x, p.y);
    if (strokeOwner_ == w) strokeOwner_ = nullptr;
}

void PenRouter::EndStroke(DrawingWindow& w, int32_t x, int32_t y) {
    Canvas* canvas = w.GetCanvas();
    if (!canvas || !canvas->InStroke()) return;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The closing point has zero pressure.
    w.ShowPenRepaint(canvas->StrokePoint(fx, fy, 0.0f).repaint);
    w.ShowRepaint(canvas->EndStroke().repaint);
    w.lastInputTime = ui::Now();
    ++w.penUpCount;
}

DrawingWindow* PenRouter::StrokeOwner() {
    DrawingWindow* w = strokeOwner_;
    // An owner whose canvas no longer has an open stroke is forgotten here.
    if (w && (!w->GetCanvas() || !w->GetCanvas()->InStroke())) {
        strokeOwner_ = nullptr;
        return nullptr;
    }
    return w;
}

void PenRouter::CloseOpenStroke() {
    if (DrawingWindow* w = StrokeOwner()) CloseStrokeOf(*w);
    strokeOwner_ = nullptr;
}

void PenRouter::CloseStrokeOf(DrawingWindow& window) {
    // buttonDown is cleared first, so later moves cannot reopen the stroke; the stroke ends at the
    // last stored point.
    window.buttonDown = 0;
    EndStroke(window, lastX_, lastY_);
}

void PenRouter::Forget(const DrawingWindow& window) {
    if (strokeOwner_ == &window) strokeOwner_ = nullptr;
}

// ---- The tablet ----------------------------------------------------------------------------

bool PenRouter::TabletDrivesPen() const {
    return tablet && tablet->Loaded() && tablet->InProximity();
}

void PenRouter::StartTablet() {
    if (!tablet || !tablet->Loaded() || !frame_.Handle()) return;
    tablet->Open(frame_.Handle());
    // This handler replaces any earlier one; SuspendTablet clears it.
    ui::Application::Get().onMessage = [this](MSG& msg, bool& handled) {
        AppMessage(msg, handled);
    };
}

void PenRouter::SuspendTablet() {
    if (tablet) tablet->Close();
    ui::Application::Get().onMessage = nullptr;
}

void PenRouter::StopTablet() {
    SuspendTablet();
    // The tablet is closed and unhooked before it is released.
    tablet.reset();
}

void PenRouter::AppMessage(MSG& msg, bool& handled) {
    if (!tablet || !tablet->Loaded()) return;
    handled = tablet->HandleMessage(msg.message, msg.wParam, msg.lParam);
    // This check comes before the handled test, so the brush kind is restored on any tablet
    // message after the pen leaves.
    if (!tablet->InProximity() && eraserSwitched) {
        // The pen has left: the brush it had before its eraser end came back.
        model_.CurrentBrush().SetKind(static_cast<BrushKind>(kindBeforeEraser));
        model_.BrushChanged();
        eraserSwitched = false;
    }
    if (!handled) return;
    const int32_t x = tablet->X(), y = tablet->Y();
    // Zero pressure counts as the pen lifted.
    if (tablet->Pressure() == 0.0f)
        PenUp(x, y, tablet->Altitude(), true);
    else
        PenDown(x, y, tablet->Pressure(), tablet->Altitude(), true);
}

}  // namespace brisolan
