// Paper::ApplyEvent: recorded and received events applied to a paper, one step per call.
//
// Streams come from event files, the event part of layered image files and the members
// of a shared canvas. The validator of files checks codes and completeness only, and
// network streams arrive unvalidated, so nothing read here is trusted: sizes outside
// the paper's range end the playback, layer indices and modes that name nothing are
// ignored by the layer stack, rectangles and polygons are clipped by the operations
// they reach, and a polygon without vertices changes nothing.
#include <cstdint>
#include <vector>

#include "plane.h"
#include "event_stream.h"
#include "layer_stack.h"
#include "paper.h"
#include "selection.h"
#include "brush.h"

namespace brisolan {

namespace {

// Records that reshape the layer stack or the paper. A shared canvas keeps its size and
// its layers' places (each member owns layers by index), so there they are read and
// ignored.
bool SkippedWhenNetworked(uint16_t code) {
    return (code >= evNewLayer && code <= evMergeDown) ||
           (code >= evNewPaper && code <= evClearAllUndo) ||
           (code >= evFlipPaperVertical && code <= evNegativePaper);
}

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

}  // namespace

bool Paper::ApplyEvent(EventStream& packet, Brush& brush, uint16_t& code, bool& refresh,
                        PaintTarget* Window) {
    ByteBuffer& buffer = packet.Buffer();
    refresh = false;

    if (packet.InReadStroke()) {
        // The stroke's record was complete when it began, so its points are all here.
        float x, y, p;
        const bool last = packet.ReadStrokePoint(x, y, p);
        ContinueStroke(brush, Window, x, y, p);
        if (last) EndStroke(brush, Window);
        return true;
    }

    const int32_t available = buffer.Remaining();
    if (available < 2) return true;
    size_t size = 0;
    const RecordState state =
        EventRecordSize(buffer.ReadPointer(), static_cast<size_t>(available), &size);
    if (state == RecordState::Incomplete) return true;

    refresh = true;
    code = packet.ReadCode();
    const int32_t payload = static_cast<int32_t>(size) - 2;

    // Until a paper has been sized there is nothing to apply a record to.
    if (!HasLayers() && code != evNewPaper) {
        // A known record goes whole; evNewPaperAlt and unknown codes only by their code,
        // as when they end a playback on a sized paper.
        if (state == RecordState::Complete && code != evNewPaperAlt) buffer.SkipRead(payload);
        return false;
    }
    if (netState_ == 1 && SkippedWhenNetworked(code)) {
        buffer.SkipRead(payload);
        return true;
    }

    LayerStack* stack = layers_.get();
    int32_t layer = 0, a = 0, b = 0, c = 0, d = 0, r = 0, g = 0, bl = 0;
    bool flag = false;

    if (IsStrokeCode(code)) {
        brush.SetKind(static_cast<BrushKind>(code));
        float x, y, p;
        packet.ReadStrokeStart(brush, x, y, p);
        BeginStroke(brush, x, y, p);
        if (!packet.InReadStroke()) EndStroke(brush, Window);
        refresh = false;
        return true;
    }

    // Recomposes and repaints a rectangle that one record changed.
    auto showRect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        if (w <= 0 || h <= 0) return;
        ComposeRect(x, y, w, h);
        UpdatePreview(x, y, w, h);
        PaintRect(Window, x, y, w, h);
        refresh = false;
    };

    switch (code) {
        case evNewLayer:
            packet.ReadNewLayer(a);
            stack->AddLayer(static_cast<uint8_t>(a));
            return true;
        case evDeleteLayer:
            packet.ReadDeleteLayer(layer);
            stack->DeleteLayer(layer);
            return true;
        case evCombineVisible:
            stack->CombineVisible();
            return true;
        case evDuplicateLayer:
            packet.ReadDuplicateLayer(layer);
            stack->DuplicateLayer(layer);
            return true;
        case evMoveLayer:
            packet.ReadMoveLayer(a, b);
            stack->MoveLayer(a, b);
            return true;
        case evMergeDown:
            packet.ReadMergeDown(layer);
            stack->MergeDown(layer);
            return true;

        case evUndo: {
            packet.ReadUndo(layer);
            bool outOfMemory = false;
            const PixelRect rect = stack->Undo(layer, &outOfMemory);
            refresh = false;
            if (outOfMemory)
                refresh = true;  // the layer may be partly restored: show all of it
            else
                showRect(rect.X, rect.Y, rect.W, rect.H);
            return true;
        }
        case evSelectLayer:
            packet.ReadSelectLayer(layer);
            if (netState_ == 0) {
                stack->SetCurrent(layer);
            } else if (stack->IsValidIndex(layer)) {
                // A member's selection must not move the local user's current layer; it
                // only makes the member's working copy ready.
                stack->Flow().Acquire(layer, *stack->GetLayerImage(layer));
            }
            refresh = false;
            return true;
        case evLayerVisible:
            packet.ReadLayerVisible(layer, flag);
            stack->SetLayerVisible(layer, flag ? 1 : 0);
            return true;
        case evLayerOpacity:
            packet.ReadLayerOpacity(layer, a);
            stack->SetLayerOpacity(layer, static_cast<uint8_t>(a));
            return true;
        case evLayerMode:
            packet.ReadLayerMode(layer, a);
            stack->SetLayerMode(layer, static_cast<uint8_t>(a));
            return true;
        case evLayerSolo:
            packet.ReadLayerSolo(layer);
            stack->ToggleSolo(layer);
            return true;

        case evFlipLayerVertical:
            packet.ReadFlipLayerVertical(layer);
            stack->PushUndoAll(layer);
            stack->FlipLayerVertical(layer);
            return true;
        case evMirrorLayer:
            packet.ReadMirrorLayer(layer);
            stack->PushUndoAll(layer);
            stack->MirrorLayer(layer);
            return true;
        case evRotateLayer180:
            packet.ReadRotateLayer180(layer);
            stack->PushUndoAll(layer);
            stack->RotateLayer180(layer);
            return true;
        case evNegativeLayer:
            packet.ReadNegativeLayer(layer);
            stack->PushUndoAll(layer);
            stack->NegativeLayer(layer);
            return true;
        case evClearLayer:
            packet.ReadClearLayer(layer);
            stack->PushUndoAll(layer);
            stack->ClearLayer(selections_->GetCurrentSlot(), layer);
            return true;
        case evFillLayer:
            packet.ReadFillLayer(layer, r, g, bl);
            stack->PushUndoAll(layer);
            stack->FillLayer(selections_->GetCurrentSlot(), layer, Rgb(r, g, bl));
            return true;
        case evOffsetLayer:
            packet.ReadOffsetLayer(layer, a, b);
            stack->PushUndoAll(layer);
            stack->OffsetLayer(layer, a, b);
            return true;
        case evClearRect:
            packet.ReadClearRect(layer, a, b, c, d);
            stack->PushUndoRect(layer, a, b, c, d);
            stack->ClearLayerRect(layer, a, b, c, d);
            refresh = false;
            showRect(a, b, c, d);
            return true;
        case evFillRect:
            packet.ReadFillRect(layer, a, b, c, d, r, g, bl);
            stack->PushUndoRect(layer, a, b, c, d);
            stack->FillLayerRect(layer, a, b, c, d, Rgb(r, g, bl));
            refresh = false;
            showRect(a, b, c, d);
            return true;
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
            refresh = false;
            int32_t x, y, w, h;
            // A polygon without vertices has no bounds and selects nothing.
            if (n < 1 || !PolygonBounds(points.data(), n, x, y, w, h)) return true;
            stack->PushUndoRect(layer, x, y, w, h);
            if (fill)
                stack->FillLayerPolygon(layer, *selections_, points.data(), n, Rgb(r, g, bl));
            else
                stack->ClearLayerPolygon(layer, *selections_, points.data(), n);
            showRect(x, y, w, h);
            return true;
        }
        case evLine:
            packet.ReadLine(brush, a, b, c, d);
            DrawLine(brush, Window, a, b, c, d);
            refresh = false;
            return true;

        case evNewPaper:
            packet.ReadNewPaper(a, b);
            // A size the tiled image cannot hold (a scaled import can ask for one) ends
            // the playback: every later record assumes it.
            return IsPaperSize(a, b) && NewPaper("NONAME", a, b);
        case evPaperColor:
            packet.ReadPaperColor(r, g, bl);
            stack->SetPaperColor(Rgb(r, g, bl));
            return true;
        case evResizePaper:
            packet.ReadResizePaper(a, b, c);
            return IsPaperSize(a, b) && ResizePaper(a, b, c);
        case evResamplePaper:
            packet.ReadResamplePaper(a, b);
            return IsPaperSize(a, b) && ResamplePaper(a, b);
        case evRotatePaperRight:
            return Rotate90(true);
        case evRotatePaperLeft:
            return Rotate90(false);
        case evClearAllUndo:
            stack->ClearAllUndo();
            return true;
        case evClearLayerUndo:
            packet.ReadClearLayerUndo(layer);
            stack->ClearLayerUndo(layer);
            return true;
        case evFlipPaperVertical:
            stack->FlipVisibleVertical();
            return true;
        case evMirrorPaper:
            stack->MirrorVisible();
            return true;
        case evRotatePaper180:
            stack->RotateVisible180();
            return true;
        case evNegativePaper:
            stack->NegativeVisible();
            return true;

        default:
            // evEnd, evNewPaperAlt and unknown codes: only the code is consumed.
            return false;
    }
}

}  // namespace brisolan
