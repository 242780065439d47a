// Paper::ApplyEvent: recorded and received events applied to a paper, one step per call.
//
// Streams come from event files, the event part of layered image files, the members
// of a shared canvas and the canvas's own recording (Canvas). The validator of files checks codes
// and completeness only, and network streams arrive unvalidated, so nothing read here is trusted:
// sizes outside the paper's range end the playback, layer indices and modes that name nothing are
// ignored by the layer stack, rectangles and polygons are clipped by the operations
// they reach, and a polygon without vertices changes nothing.
#include <cstdint>
#include <vector>

#include "brushes/brush.h"
#include "records/event_stream.h"
#include "layers/layer_stack.h"
#include "base/numeric.h"
#include "document/paper.h"
#include "pixels/plane.h"
#include "layers/selection.h"

namespace brisolan {

namespace {

bool IsPaperSize(int32_t w, int32_t h) {
    return w >= 1 && w <= MaxPaperSide && h >= 1 && h <= MaxPaperSide;
}

uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// The vertices of a polygon record whose total size is known; n is read again from the
// record by the reader and must agree.
std::vector<IntPoint> PolygonVertices(size_t recordSize, size_t headSize) {
    return std::vector<IntPoint>((recordSize - headSize) / 4);
}

// A rectangle that a record changed, clipped to the paper, as the caller repaints it.
Repaint PaperArea(int32_t x, int32_t y, int32_t w, int32_t h, int32_t width, int32_t height) {
    int32_t cx, cy, cw, ch;
    if (w <= 0 || h <= 0 || !ClipRectToArea(x, y, w, h, width, height, cx, cy, cw, ch)) return {};
    return Repaint::Area({cx, cy, cw, ch});
}

}  // namespace

ApplyResult Paper::ApplyEvent(EventStream& packet, Brush& brush) {
    ByteBuffer& buffer = packet.Buffer();
    ApplyResult result;

    // The end of a stroke: offline the composite already shows it; a shared canvas
    // recomposes the committed rectangle.
    auto endStroke = [&] {
        const PixelRect committed = EndStroke(brush);
        if (sharing_.shared) result.repaint.Add(Repaint::Area(committed));
    };

    if (packet.InReadStroke()) {
        // A finished stroke record was complete when it began, so its points are all
        // here; only a followed one (still being written) can make the step wait.
        float x, y, p;
        const EventStream::StrokeStep step = packet.ReadStrokeStep(x, y, p);
        if (step == EventStream::StrokeStep::Point || step == EventStream::StrokeStep::LastPoint)
            result.repaint = Repaint::Area(ContinueStroke(brush, x, y, p));
        if (step == EventStream::StrokeStep::LastPoint || step == EventStream::StrokeStep::End)
            endStroke();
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

    LayerStack* stack = layers_.get();
    int32_t layer = 0, a = 0, b = 0, c = 0, d = 0, r = 0, g = 0, bl = 0;
    bool flag = false;

    if (IsStrokeCode(code)) {
        brush.SetKind(static_cast<BrushKind>(code));
        float x, y, p;
        packet.ReadStrokeStart(brush, x, y, p);
        result.repaint = Repaint::Nothing();  // nothing is drawn yet
        BeginStroke(brush, x, y, p);
        if (!packet.InReadStroke()) endStroke();
        return result;
    }

    // Recomposes a rectangle that one record changed, for the caller to repaint.
    auto showRect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        result.repaint = Repaint::Nothing();
        if (w <= 0 || h <= 0) return;
        ComposeRect(x, y, w, h);
        UpdatePreview(x, y, w, h);
        result.repaint = PaperArea(x, y, w, h, width_, height_);
    };

    switch (code) {
        case evNewLayer:
            packet.ReadNewLayer(a);
            stack->AddLayer(static_cast<uint8_t>(a));
            return result;
        case evDeleteLayer:
            packet.ReadDeleteLayer(layer);
            stack->DeleteLayer(layer);
            return result;
        case evCombineVisible:
            stack->CombineVisible();
            return result;
        case evDuplicateLayer:
            packet.ReadDuplicateLayer(layer);
            stack->DuplicateLayer(layer);
            return result;
        case evMoveLayer:
            packet.ReadMoveLayer(a, b);
            stack->MoveLayer(a, b);
            return result;
        case evMergeDown:
            packet.ReadMergeDown(layer);
            stack->MergeDown(layer);
            return result;

        case evUndo: {
            packet.ReadUndo(layer);
            bool outOfMemory = false;
            const PixelRect rect = stack->Undo(layer, &outOfMemory);
            // Out of memory the layer may be partly restored: show all of it.
            if (!outOfMemory) showRect(rect.X, rect.Y, rect.W, rect.H);
            return result;
        }
        case evSelectLayer:
            packet.ReadSelectLayer(layer);
            if (!sharing_.shared) {
                stack->SetCurrent(layer);
            } else if (stack->IsValidIndex(layer)) {
                // A member's selection must not move the local user's current layer; it
                // only makes the member's working copy ready.
                stack->Flow().Acquire(layer, *stack->GetLayerImage(layer));
            }
            result.repaint = Repaint::Nothing();
            return result;
        case evLayerVisible:
            packet.ReadLayerVisible(layer, flag);
            stack->SetLayerVisible(layer, flag ? 1 : 0);
            return result;
        case evLayerOpacity:
            packet.ReadLayerOpacity(layer, a);
            stack->SetLayerOpacity(layer, static_cast<uint8_t>(a));
            return result;
        case evLayerMode:
            packet.ReadLayerMode(layer, a);
            stack->SetLayerMode(layer, static_cast<uint8_t>(a));
            return result;
        case evLayerSolo:
            packet.ReadLayerSolo(layer);
            stack->ToggleSolo(layer);
            return result;

        case evFlipLayerVertical:
            packet.ReadFlipLayerVertical(layer);
            stack->PushUndoAll(layer);
            stack->FlipLayerVertical(layer);
            return result;
        case evMirrorLayer:
            packet.ReadMirrorLayer(layer);
            stack->PushUndoAll(layer);
            stack->MirrorLayer(layer);
            return result;
        case evRotateLayer180:
            packet.ReadRotateLayer180(layer);
            stack->PushUndoAll(layer);
            stack->RotateLayer180(layer);
            return result;
        case evNegativeLayer:
            packet.ReadNegativeLayer(layer);
            stack->PushUndoAll(layer);
            stack->NegativeLayer(layer);
            return result;
        case evClearLayer:
            packet.ReadClearLayer(layer);
            stack->PushUndoAll(layer);
            stack->ClearLayer(selections_->GetCurrentSlot(), layer);
            return result;
        case evFillLayer:
            packet.ReadFillLayer(layer, r, g, bl);
            stack->PushUndoAll(layer);
            stack->FillLayer(selections_->GetCurrentSlot(), layer, Rgb(r, g, bl));
            return result;
        case evOffsetLayer:
            packet.ReadOffsetLayer(layer, a, b);
            stack->PushUndoAll(layer);
            stack->OffsetLayer(layer, a, b);
            return result;
        case evClearRect:
            packet.ReadClearRect(layer, a, b, c, d);
            stack->PushUndoRect(layer, a, b, c, d);
            stack->ClearLayerRect(layer, a, b, c, d);
            showRect(a, b, c, d);
            return result;
        case evFillRect:
            packet.ReadFillRect(layer, a, b, c, d, r, g, bl);
            stack->PushUndoRect(layer, a, b, c, d);
            stack->FillLayerRect(layer, a, b, c, d, Rgb(r, g, bl));
            showRect(a, b, c, d);
            return result;
        case evClearPolygon:
        case evFillPolygon: {
            const bool fill = code == evFillPolygon;
            std::vector<IntPoint> points = PolygonVertices(size, fill ? 8 : 5);
            // EventPoint and IntPoint are both a pair of int32 (x, y).
            static_assert(sizeof(EventPoint) == sizeof(IntPoint));
            auto* vertices = reinterpret_cast<EventPoint*>(points.data());
            int32_t n = 0;
            if (fill)
                packet.ReadFillPolygon(layer, r, g, bl, n, vertices);
            else
                packet.ReadClearPolygon(layer, n, vertices);
            result.repaint = Repaint::Nothing();
            int32_t x, y, w, h;
            // A polygon without vertices has no bounds and selects nothing.
            if (n < 1 || !PolygonBounds(points.data(), n, x, y, w, h)) return result;
            stack->PushUndoRect(layer, x, y, w, h);
            if (fill)
                stack->FillLayerPolygon(layer, *selections_, points.data(), n, Rgb(r, g, bl));
            else
                stack->ClearLayerPolygon(layer, *selections_, points.data(), n);
            showRect(x, y, w, h);
            return result;
        }
        case evLine:
            packet.ReadLine(brush, a, b, c, d);
            result.repaint = Repaint::Area(DrawLine(brush, a, b, c, d));
            return result;

        case evNewPaper:
            packet.ReadNewPaper(a, b);
            // A size the tiled image cannot hold (a scaled import can ask for one) ends
            // the playback: every later record assumes it.
            result.goOn = IsPaperSize(a, b) && NewPaper("NONAME", a, b);
            return result;
        case evPaperColor:
            packet.ReadPaperColor(r, g, bl);
            stack->SetPaperColor(Rgb(r, g, bl));
            return result;
        case evResizePaper:
            packet.ReadResizePaper(a, b, c);
            result.goOn = IsPaperSize(a, b) && ResizePaper(a, b, c);
            return result;
        case evResamplePaper:
            packet.ReadResamplePaper(a, b);
            result.goOn = IsPaperSize(a, b) && ResamplePaper(a, b);
            return result;
        case evRotatePaperRight:
            result.goOn = Rotate90(true);
            return result;
        case evRotatePaperLeft:
            result.goOn = Rotate90(false);
            return result;
        case evClearAllUndo:
            stack->ClearAllUndo();
            return result;
        case evClearLayerUndo:
            packet.ReadClearLayerUndo(layer);
            stack->ClearLayerUndo(layer);
            return result;
        case evFlipPaperVertical:
            stack->FlipVisibleVertical();
            return result;
        case evMirrorPaper:
            stack->MirrorVisible();
            return result;
        case evRotatePaper180:
            stack->RotateVisible180();
            return result;
        case evNegativePaper:
            stack->NegativeVisible();
            return result;

        default:
            // evEnd, evNewPaperAlt and unknown codes: only the code is consumed.
            result.goOn = false;
            return result;
    }
}

}  // namespace brisolan
