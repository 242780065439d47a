// Paper::ApplyEvent: recorded and received events applied to a paper, one step per call.
//
// Streams come from event files, the event part of layered image files, the members
// of a shared canvas and the canvas's own recording (Canvas). The validator of files checks codes
// and completeness only, and network streams arrive unvalidated, so nothing read here is trusted:
// sizes outside the paper's range end the playback, layer indices and modes that name nothing are
// ignored by the layer stack, rectangles and polygons are clipped by the operations
// they reach, and a polygon without vertices changes nothing.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/numeric.h"
#include "brushes/brush.h"
#include "document/paper.h"
#include "layers/layer_stack.h"
#include "layers/selection.h"
#include "pixels/plane.h"
#include "records/event_stream.h"

namespace brisolan {

namespace {

bool IsPaperSize(int32_t w, int32_t h) {
    return w >= 1 && w <= MaxPaperSide && h >= 1 && h <= MaxPaperSide;
}

// A rectangle that a record changed, clipped to the paper, as the caller repaints it.
Repaint PaperArea(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height) {
    int32_t cx, cy, cw, ch;
    if (w <= 0 || h <= 0 || !ClipRectToArea(x, y, w, h, width, height, cx, cy, cw, ch)) return {};
    return Repaint::Area({cx, cy, cw, ch});
}

}  // namespace

// Applies one whole record, read by its kind, and says in result what the caller repaints
// (everything unless the record says less) and whether the playback goes on.
class Paper::EventApplier {
public:
    EventApplier(Paper& paper, EventStream& packet, Brush& brush, ApplyResult& result)
        : paper_(paper), packet_(packet), brush_(brush), result_(result) {}

    // The kind of the record whose code has been read: its fields read, then applied.
    template <class K>
    void operator()(std::type_identity<K>) {
        Apply(packet_.Read<K>());
    }
    void operator()(std::type_identity<records::Stroke>) { BeginStroke(); }
    // evEnd and evNewPaperAlt end the playback as unknown codes do, with only their code
    // consumed.
    void operator()(std::type_identity<records::End>) { result_.goOn = false; }
    void operator()(std::type_identity<records::NewPaperAlt>) { result_.goOn = false; }

private:
    void BeginStroke() {
        brush_.SetKind(static_cast<BrushKind>(*result_.code));
        float x, y, p;
        packet_.ReadStrokeStart(brush_, x, y, p);
        result_.repaint = Repaint::Nothing();  // nothing is drawn yet
        paper_.BeginStroke(brush_, x, y, p);
        if (!packet_.InReadStroke()) paper_.EndEventStroke(brush_, result_);
    }

    // Recomposes a rectangle that one record changed, for the caller to repaint.
    void ShowRect(int32_t x, int32_t y, int32_t w, int32_t h) {
        result_.repaint = Repaint::Nothing();
        if (w <= 0 || h <= 0) return;
        paper_.ComposeRect(x, y, w, h);
        paper_.UpdatePreview(x, y, w, h);
        result_.repaint = PaperArea(x, y, w, h, paper_.width_, paper_.height_);
    }

    // A size the tiled image cannot hold (a scaled import can ask for one) ends the
    // playback: every later record assumes it.
    void GoOnIf(bool sized) { result_.goOn = sized; }

    // ---- The layer stack
    void Apply(const records::NewLayer& r) { Stack().AddLayer(static_cast<uint8_t>(r.mode)); }
    void Apply(const records::DeleteLayer& r) { Stack().DeleteLayer(r.layer); }
    void Apply(const records::CombineVisible&) { Stack().CombineVisible(); }
    void Apply(const records::DuplicateLayer& r) { Stack().DuplicateLayer(r.layer); }
    void Apply(const records::MoveLayer& r) { Stack().MoveLayer(r.from, r.to); }
    void Apply(const records::MergeDown& r) { Stack().MergeDown(r.layer); }

    // ---- One layer's settings and history
    void Apply(const records::Undo& r) {
        bool outOfMemory = false;
        const PixelRect rect = Stack().Undo(r.layer, &outOfMemory);
        // Out of memory the layer may be partly restored: show all of it.
        if (!outOfMemory) ShowRect(rect.X, rect.Y, rect.W, rect.H);
    }
    void Apply(const records::SelectLayer& r) {
        if (!paper_.sharing_.shared) {
            Stack().SetCurrent(r.layer);
        } else if (Stack().IsValidIndex(r.layer)) {
            // A member's selection must not move the local user's current layer; it
            // only makes the member's working copy ready.
            Stack().Flow().Acquire(r.layer, *Stack().GetLayerImage(r.layer));
        }
        result_.repaint = Repaint::Nothing();
    }
    void Apply(const records::LayerVisible& r) {
        Stack().SetLayerVisible(r.layer, r.visible ? 1 : 0);
    }
    void Apply(const records::LayerOpacity& r) {
        Stack().SetLayerOpacity(r.layer, static_cast<uint8_t>(r.opacity));
    }
    void Apply(const records::LayerMode& r) {
        Stack().SetLayerMode(r.layer, static_cast<uint8_t>(r.mode));
    }
    void Apply(const records::LayerSolo& r) { Stack().ToggleSolo(r.layer); }
    void Apply(const records::ClearLayerUndo& r) { Stack().ClearLayerUndo(r.layer); }
    void Apply(const records::ClearAllUndo&) { Stack().ClearAllUndo(); }

    // ---- Whole-layer edits, each after an undo snapshot of the layer
    LayerStack& Snapshot(int32_t layer) {
        Stack().PushUndoAll(layer);
        return Stack();
    }
    void Apply(const records::FlipLayerVertical& r) {
        Snapshot(r.layer).FlipLayerVertical(r.layer);
    }
    void Apply(const records::MirrorLayer& r) { Snapshot(r.layer).MirrorLayer(r.layer); }
    void Apply(const records::RotateLayer180& r) { Snapshot(r.layer).RotateLayer180(r.layer); }
    void Apply(const records::NegativeLayer& r) { Snapshot(r.layer).NegativeLayer(r.layer); }
    void Apply(const records::ClearLayer& r) {
        Snapshot(r.layer).ClearLayer(paper_.selections_->GetCurrentSlot(), r.layer);
    }
    void Apply(const records::FillLayer& r) {
        Snapshot(r.layer).FillLayer(paper_.selections_->GetCurrentSlot(), r.layer, r.color);
    }
    void Apply(const records::OffsetLayer& r) {
        Snapshot(r.layer).OffsetLayer(r.layer, r.dx, r.dy);
    }

    // ---- Edits of a part of a layer, which recompose it themselves
    void Apply(const records::ClearRect& r) {
        Stack().PushUndoRect(r.layer, r.x, r.y, r.width, r.height);
        Stack().ClearLayerRect(r.layer, r.x, r.y, r.width, r.height);
        ShowRect(r.x, r.y, r.width, r.height);
    }
    void Apply(const records::FillRect& r) {
        Stack().PushUndoRect(r.layer, r.x, r.y, r.width, r.height);
        Stack().FillLayerRect(r.layer, r.x, r.y, r.width, r.height, r.color);
        ShowRect(r.x, r.y, r.width, r.height);
    }
    void Apply(const records::ClearPolygon& r) { ApplyPolygon(r.layer, r.vertices, nullptr); }
    void Apply(const records::FillPolygon& r) { ApplyPolygon(r.layer, r.vertices, &r.color); }
    void ApplyPolygon(int32_t layer, const std::vector<EventPoint>& vertices,
                      const uint32_t* fill) {
        // EventPoint and IntPoint are both a pair of int32 (x, y).
        static_assert(sizeof(EventPoint) == sizeof(IntPoint));
        const auto* points = reinterpret_cast<const IntPoint*>(vertices.data());
        const auto n = static_cast<int32_t>(vertices.size());
        result_.repaint = Repaint::Nothing();
        int32_t x, y, w, h;
        // A polygon without vertices has no bounds and selects nothing.
        if (n < 1 || !PolygonBounds(points, n, x, y, w, h)) return;
        Stack().PushUndoRect(layer, x, y, w, h);
        if (fill)
            Stack().FillLayerPolygon(layer, *paper_.selections_, points, n, *fill);
        else
            Stack().ClearLayerPolygon(layer, *paper_.selections_, points, n);
        ShowRect(x, y, w, h);
    }
    void Apply(const records::Line& r) {
        r.ApplyTo(brush_);
        result_.repaint = Repaint::Area(paper_.DrawLine(brush_, r.x0, r.y0, r.x1, r.y1));
    }

    // ---- The paper
    void Apply(const records::NewPaper& r) {
        GoOnIf(IsPaperSize(r.width, r.height) && paper_.NewPaper("NONAME", r.width, r.height));
    }
    void Apply(const records::PaperColor& r) { Stack().SetPaperColor(r.color); }
    void Apply(const records::ResizePaper& r) {
        GoOnIf(IsPaperSize(r.width, r.height) && paper_.ResizePaper(r.width, r.height, r.anchor));
    }
    void Apply(const records::ResamplePaper& r) {
        GoOnIf(IsPaperSize(r.width, r.height) && paper_.ResamplePaper(r.width, r.height));
    }
    void Apply(const records::RotatePaperRight&) { GoOnIf(paper_.Rotate90(true)); }
    void Apply(const records::RotatePaperLeft&) { GoOnIf(paper_.Rotate90(false)); }
    void Apply(const records::FlipPaperVertical&) { Stack().FlipVisibleVertical(); }
    void Apply(const records::MirrorPaper&) { Stack().MirrorVisible(); }
    void Apply(const records::RotatePaper180&) { Stack().RotateVisible180(); }
    void Apply(const records::NegativePaper&) { Stack().NegativeVisible(); }

    // The paper's layers: none until a paper has been sized, and new ones after that.
    LayerStack& Stack() { return *paper_.layers_; }

    Paper& paper_;
    EventStream& packet_;
    Brush& brush_;
    ApplyResult& result_;
};

ApplyResult Paper::ApplyEvent(EventStream& packet, Brush& brush) {
    ByteBuffer& buffer = packet.Buffer();
    ApplyResult result;

    if (packet.InReadStroke()) {
        // A finished stroke record was complete when it began, so its points are all
        // here; only a followed one (still being written) can make the step wait.
        float x, y, p;
        const EventStream::StrokeStep step = packet.ReadStrokeStep(x, y, p);
        if (step == EventStream::StrokeStep::Point || step == EventStream::StrokeStep::LastPoint)
            result.repaint = Repaint::Area(ContinueStroke(brush, x, y, p));
        if (step == EventStream::StrokeStep::LastPoint || step == EventStream::StrokeStep::End)
            EndEventStroke(brush, result);
        return result;
    }

    const int32_t available = buffer.Remaining();
    if (available < 2) return result;
    size_t size = 0;
    const RecordState state =
        EventRecordSize(buffer.ReadPointer(), static_cast<size_t>(available), &size);
    if (state == RecordState::Incomplete) return result;

    const uint16_t code = packet.ReadCode();
    result.code = code;
    // A record between the points of a stroke (only a shared canvas interleaves them)
    // may change what the stroke's working copy or the composite hold.
    risingLayer_ = -1;
    result.repaint = Repaint::Everything();
    const int32_t payload = static_cast<int32_t>(size) - 2;

    // Until a paper has been sized there is nothing to apply a record to.
    if (!HasLayers() && code != evNewPaper) {
        // A known record goes whole; evNewPaperAlt and unknown codes only by their code,
        // as when they end a playback on a sized paper.
        if (state == RecordState::Complete && code != evNewPaperAlt) buffer.SkipRead(payload);
        result.goOn = false;
        return result;
    }
    if (sharing_.shared && SkippedWhenShared(code)) {
        buffer.SkipRead(payload);
        return result;
    }

    // An unknown code: only the code is consumed, and the playback ends.
    if (!records::VisitKind(code, EventApplier(*this, packet, brush, result))) result.goOn = false;
    return result;
}

// The end of a stroke: offline the composite already shows it; a shared canvas
// recomposes the committed rectangle.
void Paper::EndEventStroke(Brush& brush, ApplyResult& result) {
    const PixelRect committed = EndStroke(brush);
    if (sharing_.shared) result.repaint.Add(Repaint::Area(committed));
}

}  // namespace brisolan
