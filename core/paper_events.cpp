// TPaper::ApplyEvent: recorded and received events applied to a paper, one step per call.
//
// Streams come from event files, the event part of layered image files and the members
// of a shared canvas. The validator of files checks codes and completeness only, and
// network streams arrive unvalidated, so nothing read here is trusted: sizes outside
// the paper's range end the playback, layer indices and modes that name nothing are
// ignored by the layer stack, rectangles and polygons are clipped by the operations
// they reach, and a polygon without vertices changes nothing.
#include <cstdint>
#include <vector>

#include "channel.h"
#include "event_packet.h"
#include "layer_mng.h"
#include "paper.h"
#include "selection.h"
#include "stroke.h"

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
std::vector<TIntPoint> PolygonVertices(size_t recordSize, size_t headSize) {
    return std::vector<TIntPoint>((recordSize - headSize) / 4);
}

}  // namespace

bool TPaper::ApplyEvent(TEventPacket& Packet, TStroke& Brush, uint16_t& Code, bool& Refresh,
                        TPaintWindow* Window) {
    TMyMemory& buffer = Packet.Buffer();
    Refresh = false;

    if (Packet.InReadStroke()) {
        // The stroke's record was complete when it began, so its points are all here.
        float x, y, p;
        const bool last = Packet.ReadStrokePoint(x, y, p);
        ContinueStroke(Brush, Window, x, y, p);
        if (last) EndStroke(Brush, Window);
        return true;
    }

    const int32_t available = buffer.Remaining();
    if (available < 2) return true;
    size_t size = 0;
    const RecordState state =
        EventRecordSize(buffer.ReadPointer(), static_cast<size_t>(available), &size);
    if (state == RecordState::Incomplete) return true;

    Refresh = true;
    Code = Packet.ReadCode();
    const int32_t payload = static_cast<int32_t>(size) - 2;

    // Until a paper has been sized there is nothing to apply a record to.
    if (!HasLayers() && Code != evNewPaper) {
        // A known record goes whole; evNewPaperAlt and unknown codes only by their code,
        // as when they end a playback on a sized paper.
        if (state == RecordState::Complete && Code != evNewPaperAlt) buffer.SkipRead(payload);
        return false;
    }
    if (netState == 1 && SkippedWhenNetworked(Code)) {
        buffer.SkipRead(payload);
        return true;
    }

    TLayerMng* stack = layers.get();
    int32_t layer = 0, a = 0, b = 0, c = 0, d = 0, r = 0, g = 0, bl = 0;
    bool flag = false;

    if (IsStrokeCode(Code)) {
        Brush.SetKind(static_cast<BrushKind>(Code));
        float x, y, p;
        Packet.ReadStrokeStart(Brush, x, y, p);
        BeginStroke(Brush, x, y, p);
        if (!Packet.InReadStroke()) EndStroke(Brush, Window);
        Refresh = false;
        return true;
    }

    // Recomposes and repaints a rectangle that one record changed.
    auto showRect = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        if (w <= 0 || h <= 0) return;
        ComposeRect(x, y, w, h);
        UpdatePreview(x, y, w, h);
        PaintRect(Window, x, y, w, h);
        Refresh = false;
    };

    switch (Code) {
        case evNewLayer:
            Packet.ReadNewLayer(a);
            stack->AddLayer(static_cast<uint8_t>(a));
            return true;
        case evDeleteLayer:
            Packet.ReadDeleteLayer(layer);
            stack->DeleteLayer(layer);
            return true;
        case evCombineVisible:
            stack->CombineVisible();
            return true;
        case evDuplicateLayer:
            Packet.ReadDuplicateLayer(layer);
            stack->DuplicateLayer(layer);
            return true;
        case evMoveLayer:
            Packet.ReadMoveLayer(a, b);
            stack->MoveLayer(a, b);
            return true;
        case evMergeDown:
            Packet.ReadMergeDown(layer);
            stack->MergeDown(layer);
            return true;

        case evUndo: {
            Packet.ReadUndo(layer);
            bool outOfMemory = false;
            const TLayerRect rect = stack->Undo(layer, &outOfMemory);
            Refresh = false;
            if (outOfMemory)
                Refresh = true;  // the layer may be partly restored: show all of it
            else
                showRect(rect.X, rect.Y, rect.W, rect.H);
            return true;
        }
        case evSelectLayer:
            Packet.ReadSelectLayer(layer);
            if (netState == 0) {
                stack->SetCurrent(layer);
            } else if (stack->IsValidIndex(layer)) {
                // A member's selection must not move the local user's current layer; it
                // only makes the member's working copy ready.
                stack->Flow().Acquire(layer, *stack->GetLayerImage(layer));
            }
            Refresh = false;
            return true;
        case evLayerVisible:
            Packet.ReadLayerVisible(layer, flag);
            stack->SetLayerVisible(layer, flag ? 1 : 0);
            return true;
        case evLayerOpacity:
            Packet.ReadLayerOpacity(layer, a);
            stack->SetLayerOpacity(layer, static_cast<uint8_t>(a));
            return true;
        case evLayerMode:
            Packet.ReadLayerMode(layer, a);
            stack->SetLayerMode(layer, static_cast<uint8_t>(a));
            return true;
        case evLayerSolo:
            Packet.ReadLayerSolo(layer);
            stack->ToggleSolo(layer);
            return true;

        case evFlipLayerVertical:
            Packet.ReadFlipLayerVertical(layer);
            stack->PushUndoAll(layer);
            stack->FlipLayerVertical(layer);
            return true;
        case evMirrorLayer:
            Packet.ReadMirrorLayer(layer);
            stack->PushUndoAll(layer);
            stack->MirrorLayer(layer);
            return true;
        case evRotateLayer180:
            Packet.ReadRotateLayer180(layer);
            stack->PushUndoAll(layer);
            stack->RotateLayer180(layer);
            return true;
        case evNegativeLayer:
            Packet.ReadNegativeLayer(layer);
            stack->PushUndoAll(layer);
            stack->NegativeLayer(layer);
            return true;
        case evClearLayer:
            Packet.ReadClearLayer(layer);
            stack->PushUndoAll(layer);
            stack->ClearLayer(selections->GetCurrentSlot(), layer);
            return true;
        case evFillLayer:
            Packet.ReadFillLayer(layer, r, g, bl);
            stack->PushUndoAll(layer);
            stack->FillLayer(selections->GetCurrentSlot(), layer, Rgb(r, g, bl));
            return true;
        case evOffsetLayer:
            Packet.ReadOffsetLayer(layer, a, b);
            stack->PushUndoAll(layer);
            stack->OffsetLayer(layer, a, b);
            return true;
        case evClearRect:
            Packet.ReadClearRect(layer, a, b, c, d);
            stack->PushUndoRect(layer, a, b, c, d);
            stack->ClearLayerRect(layer, a, b, c, d);
            Refresh = false;
            showRect(a, b, c, d);
            return true;
        case evFillRect:
            Packet.ReadFillRect(layer, a, b, c, d, r, g, bl);
            stack->PushUndoRect(layer, a, b, c, d);
            stack->FillLayerRect(layer, a, b, c, d, Rgb(r, g, bl));
            Refresh = false;
            showRect(a, b, c, d);
            return true;
        case evClearPolygon:
        case evFillPolygon: {
            const bool fill = Code == evFillPolygon;
            std::vector<TIntPoint> points = PolygonVertices(size, fill ? 8 : 5);
            // EventPoint and TIntPoint are both a pair of int32 (x, y).
            static_assert(sizeof(EventPoint) == sizeof(TIntPoint));
            auto* vertices = reinterpret_cast<EventPoint*>(points.data());
            int32_t n = 0;
            if (fill)
                Packet.ReadFillPolygon(layer, r, g, bl, n, vertices);
            else
                Packet.ReadClearPolygon(layer, n, vertices);
            Refresh = false;
            int32_t x, y, w, h;
            // A polygon without vertices has no bounds and selects nothing.
            if (n < 1 || !PolygonBounds(points.data(), n, x, y, w, h)) return true;
            stack->PushUndoRect(layer, x, y, w, h);
            if (fill)
                stack->FillLayerPolygon(layer, *selections, points.data(), n, Rgb(r, g, bl));
            else
                stack->ClearLayerPolygon(layer, *selections, points.data(), n);
            showRect(x, y, w, h);
            return true;
        }
        case evLine:
            Packet.ReadLine(Brush, a, b, c, d);
            DrawLine(Brush, Window, a, b, c, d);
            Refresh = false;
            return true;

        case evNewPaper:
            Packet.ReadNewPaper(a, b);
            // A size the tiled image cannot hold (a scaled import can ask for one) ends
            // the playback: every later record assumes it.
            return IsPaperSize(a, b) && NewPaper("NONAME", a, b);
        case evPaperColor:
            Packet.ReadPaperColor(r, g, bl);
            stack->SetPaperColor(Rgb(r, g, bl));
            return true;
        case evResizePaper:
            Packet.ReadResizePaper(a, b, c);
            return IsPaperSize(a, b) && ResizePaper(a, b, c);
        case evResamplePaper:
            Packet.ReadResamplePaper(a, b);
            return IsPaperSize(a, b) && ResamplePaper(a, b);
        case evRotatePaperRight:
            return Rotate90(true);
        case evRotatePaperLeft:
            return Rotate90(false);
        case evClearAllUndo:
            stack->ClearAllUndo();
            return true;
        case evClearLayerUndo:
            Packet.ReadClearLayerUndo(layer);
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
