#include "document/canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/image_files.h"
#include "layers/layer_stack.h"
#include "layers/selection.h"
#include "pixels/surface.h"

namespace brisolan {

namespace {

// The record stores sizes in 16 bits: a size it cannot hold is refused before it is
// written, as the paper refuses it.
bool IsPaperSize(int32_t width, int32_t height) {
    return width >= 1 && width <= MaxPaperSide && height >= 1 && height <= MaxPaperSide;
}

std::vector<EventPoint> EventPoints(std::span<const IntPoint> points) {
    std::vector<EventPoint> out;
    out.reserve(points.size());
    for (const IntPoint& p : points) out.push_back({p.x, p.y});
    return out;
}

}  // namespace

Canvas::Canvas() : outgoing_(EventStream::kBufferSize) {}
Canvas::~Canvas() = default;

// --- The one edit path ------------------------------------------------------------------

bool Canvas::ApplyPending(Repaint& repaint) {
    ByteBuffer& data = recording_.Buffer();
    while (recording_.InReadStroke() || data.Remaining() > 0) {
        const int32_t before = data.ReadPos();
        const bool inStroke = recording_.InReadStroke();
        const ApplyResult step = paper_.ApplyEvent(recording_, playBrush_);
        repaint.Add(step.repaint);
        if (!step.goOn) return false;
        // The open stroke's next point is not written yet.
        if (data.ReadPos() == before && recording_.InReadStroke() == inStroke) break;
    }
    return true;
}

void Canvas::QueueWritten() {
    // An open stroke's count is patched when it closes: its bytes go out after that.
    if (recording_.InWriteStroke()) return;
    const ByteBuffer& data = recording_.Buffer();
    const int32_t end = data.WritePos();
    if (end > queuedUpTo_ && outgoing_.WriteBuffer(data.Memory() + queuedUpTo_, end - queuedUpTo_))
        queuedUpTo_ = end;
}

template <typename Write>
EditResult Canvas::Record(Write write) {
    if (playing_) return EditResult{false, Repaint::Nothing()};
    ByteBuffer& data = recording_.Buffer();
    const int32_t start = data.WritePos();
    const bool wasInStroke = recording_.InWriteStroke();
    write(recording_);
    EditResult result;
    // Nothing written (no room, or a point outside a stroke) is no edit, unless it
    // closed the open stroke.
    result.applied = data.WritePos() != start || wasInStroke != recording_.InWriteStroke();
    if (!ApplyPending(result.repaint)) {
        // The record ended the application (a paper that could not be made, anything
        // before the paper is sized): it goes back out. A stroke it began is closed
        // first, so that no later point or end patches the bytes that replace it.
        if (recording_.InWriteStroke()) recording_.EndStroke();
        data.SetWritePos(start);
        data.ResetRead();
        data.SkipRead(start);
        result.applied = false;
    }
    QueueWritten();
    return result;
}

// --- Files ------------------------------------------------------------------------------

bool Canvas::ExportEvents(const FilePath& path) {
    if (recording_.InWriteStroke()) return false;
    ByteBuffer& data = recording_.Buffer();
    const int32_t length = data.WritePos();
    recording_.AddEndMark();
    if (data.WritePos() != length + 2) return false;  // no room for the end record
    const bool saved = recording_.SaveToFile(path);
    recording_.RemoveEndMark();
    // The end record was never applied: the read position stays where the paper is.
    return saved;
}

WpbResult Canvas::SaveToFile(const FilePath& path) {
    return paper_.SaveToFile(path, recording_);
}

WpbResult Canvas::LoadFromFile(const FilePath& path) {
    // The history goes straight into the recording: a refused file leaves it as it was.
    const WpbResult result = paper_.LoadFromFile(path, recording_);
    if (!WpbLoaded(result)) return result;
    ByteBuffer& data = recording_.Buffer();
    outgoing_.Clear();
    data.SkipRead(data.WritePos());  // the loaded layers already hold it
    queuedUpTo_ = data.WritePos();
    return result;
}

// --- Playback ---------------------------------------------------------------------------

bool Canvas::StartPlayback(const FilePath& path, float scale) {
    EventStream loaded;
    if (!loaded.LoadFromFile(path)) return false;
    const ByteBuffer& source = loaded.Buffer();
    recording_.Clear();
    outgoing_.Clear();
    queuedUpTo_ = 0;
    if (!recording_.Buffer().WriteBuffer(source.Memory(), source.WritePos())) return false;
    recording_.SetScale(scale);
    playing_ = true;
    playRecordStart_ = 0;
    return true;
}

Canvas::PlaybackStep Canvas::PlayStep() {
    PlaybackStep step;
    if (!playing_) {
        step.applied.goOn = false;
        step.ended = true;
        return step;
    }
    ByteBuffer& data = recording_.Buffer();
    const bool inStroke = recording_.InReadStroke();
    const int32_t before = data.ReadPos();
    if (!inStroke) playRecordStart_ = before;
    step.applied = paper_.ApplyEvent(recording_, playBrush_);
    // A validated file ends in its end record; a step that reads nothing has run out of
    // records all the same, and waiting for more would never end.
    const bool stalled =
        step.applied.goOn && data.ReadPos() == before && recording_.InReadStroke() == inStroke;
    if (step.applied.goOn && !stalled) return step;
    step.ended = true;
    step.finished = !stalled && step.applied.code == evEnd;
    step.applied.goOn = false;
    EndPlaybackAt(playRecordStart_);
    return step;
}

bool Canvas::StopPlayback() {
    if (!playing_) return true;
    if (recording_.InReadStroke()) return false;
    EndPlaybackAt(recording_.Buffer().ReadPos());
    return true;
}

void Canvas::EndPlaybackAt(int32_t length) {
    ByteBuffer& data = recording_.Buffer();
    playedHistoryInexact_ = false;
    if (recording_.Scale() != 1.0f) {
        // The records as read at scale 1 would draw the picture at its original size
        // behind the rest of the history. A rescaled record has the length of the one
        // it replaces (its code and counts are the same), so the rescaled history takes
        // the played one's place byte for byte.
        EventStream rescaled;
        const bool exact = RescaleRecords(data.Memory(), static_cast<size_t>(length),
                                          recording_.Scale(), rescaled) &&
                           rescaled.Buffer().WritePos() == length;
        if (exact) {
            std::memcpy(data.Memory(), rescaled.Buffer().Memory(), static_cast<size_t>(length));
        } else {
            playedHistoryInexact_ = true;
            MarkRecordingInexact();
        }
    }
    data.SetWritePos(length);
    data.ResetRead();
    data.SkipRead(length);
    recording_.SetScale(1.0f);
    queuedUpTo_ = length;
    playing_ = false;
}

// --- Strokes and lines ------------------------------------------------------------------

EditResult Canvas::BeginStroke(const Brush& brush, float x, float y, float pressure) {
    return Record([&](EventStream& r) { r.AddStrokeStart(brush, x, y, pressure); });
}

EditResult Canvas::StrokePoint(float x, float y, float pressure) {
    return Record([&](EventStream& r) { r.AddStrokePoint(x, y, pressure); });
}

EditResult Canvas::EndStroke() {
    return Record([](EventStream& r) { r.EndStroke(); });
}

EditResult Canvas::Line(const Brush& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return Record([&](EventStream& r) { r.Add(records::Line::Of(brush, x0, y0, x1, y1)); });
}

// --- The layer stack --------------------------------------------------------------------

EditResult Canvas::NewLayer(uint8_t mode) {
    return Record([&](EventStream& r) { r.Add(records::NewLayer{mode}); });
}

EditResult Canvas::DeleteLayer(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::DeleteLayer{layer}); });
}

EditResult Canvas::CombineVisible() {
    return Record([](EventStream& r) { r.Add(records::CombineVisible{}); });
}

EditResult Canvas::DuplicateLayer(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::DuplicateLayer{layer}); });
}

EditResult Canvas::MoveLayer(int32_t from, int32_t to) {
    return Record([&](EventStream& r) { r.Add(records::MoveLayer{from, to}); });
}

EditResult Canvas::MergeDown(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::MergeDown{layer}); });
}

EditResult Canvas::Undo(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::Undo{layer}); });
}

EditResult Canvas::SelectLayer(int32_t layer) {
    EditResult result = Record([&](EventStream& r) { r.Add(records::SelectLayer{layer}); });
    // Applied as a peer's selection, which leaves the current layer alone; the local
    // user's own selection moves it.
    if (result.applied && paper_.Sharing().shared && paper_.HasLayers())
        paper_.Layers()->SetCurrent(layer & 0xFF);
    return result;
}

EditResult Canvas::SetLayerVisible(int32_t layer, bool visible) {
    return Record([&](EventStream& r) { r.Add(records::LayerVisible{layer, visible}); });
}

EditResult Canvas::SetLayerOpacity(int32_t layer, uint8_t opacity) {
    return Record([&](EventStream& r) { r.Add(records::LayerOpacity{layer, opacity}); });
}

void Canvas::PreviewLayerOpacity(int32_t layer, uint8_t opacity) {
    if (LayerStack* layers = paper_.Layers(); layers && layers->IsValidIndex(layer))
        layers->ChangeLayerOpacity(layer, opacity);
}

EditResult Canvas::SetLayerMode(int32_t layer, uint8_t mode) {
    return Record([&](EventStream& r) { r.Add(records::LayerMode{layer, mode}); });
}

EditResult Canvas::ToggleSolo(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::LayerSolo{layer}); });
}

EditResult Canvas::ClearLayerUndo(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::ClearLayerUndo{layer}); });
}

// --- Layer filters and fills ------------------------------------------------------------

EditResult Canvas::FlipLayerVertical(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::FlipLayerVertical{layer}); });
}

EditResult Canvas::MirrorLayer(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::MirrorLayer{layer}); });
}

EditResult Canvas::RotateLayer180(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::RotateLayer180{layer}); });
}

EditResult Canvas::NegativeLayer(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::NegativeLayer{layer}); });
}

EditResult Canvas::ClearLayer(int32_t layer) {
    return Record([&](EventStream& r) { r.Add(records::ClearLayer{layer}); });
}

EditResult Canvas::FillLayer(int32_t layer, uint32_t color) {
    return Record([&](EventStream& r) { r.Add(records::FillLayer{layer, color}); });
}

EditResult Canvas::OffsetLayer(int32_t layer, int32_t dx, int32_t dy) {
    return Record([&](EventStream& r) { r.Add(records::OffsetLayer{layer, dx, dy}); });
}

EditResult Canvas::ClearRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height) {
    return Record([&](EventStream& r) { r.Add(records::ClearRect{layer, x, y, width, height}); });
}

EditResult Canvas::FillRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t color) {
    return Record([&](EventStream& r) {
        r.Add(records::FillRect{layer, x, y, width, height, color});
    });
}

EditResult Canvas::ClearPolygon(int32_t layer, std::span<const IntPoint> points) {
    const records::ClearPolygon record{layer, EventPoints(points)};
    return Record([&](EventStream& r) { r.Add(record); });
}

EditResult Canvas::FillPolygon(int32_t layer, uint32_t color, std::span<const IntPoint> points) {
    const records::FillPolygon record{layer, color, EventPoints(points)};
    return Record([&](EventStream& r) { r.Add(record); });
}

// --- The paper --------------------------------------------------------------------------

EditResult Canvas::NewPaper(int32_t width, int32_t height) {
    if (!IsPaperSize(width, height)) return {false, {}};
    return Record([&](EventStream& r) { r.Add(records::NewPaper{width, height}); });
}

EditResult Canvas::SetPaperColor(uint32_t color) {
    return Record([&](EventStream& r) { r.Add(records::PaperColor{color}); });
}

EditResult Canvas::ResizePaper(int32_t width, int32_t height, int32_t anchor) {
    if (!IsPaperSize(width, height)) return {false, {}};
    return Record([&](EventStream& r) { r.Add(records::ResizePaper{width, height, anchor}); });
}

EditResult Canvas::ResamplePaper(int32_t width, int32_t height) {
    if (!IsPaperSize(width, height)) return {false, {}};
    return Record([&](EventStream& r) { r.Add(records::ResamplePaper{width, height}); });
}

EditResult Canvas::RotatePaperRight() {
    return Record([](EventStream& r) { r.Add(records::RotatePaperRight{}); });
}

EditResult Canvas::RotatePaperLeft() {
    return Record([](EventStream& r) { r.Add(records::RotatePaperLeft{}); });
}

EditResult Canvas::ClearAllUndo() {
    return Record([](EventStream& r) { r.Add(records::ClearAllUndo{}); });
}

EditResult Canvas::FlipPaperVertical() {
    return Record([](EventStream& r) { r.Add(records::FlipPaperVertical{}); });
}

EditResult Canvas::MirrorPaper() {
    return Record([](EventStream& r) { r.Add(records::MirrorPaper{}); });
}

EditResult Canvas::RotatePaper180() {
    return Record([](EventStream& r) { r.Add(records::RotatePaper180{}); });
}

EditResult Canvas::NegativePaper() {
    return Record([](EventStream& r) { r.Add(records::NegativePaper{}); });
}

// --- Pictures ---------------------------------------------------------------------------

EditResult Canvas::NewPaperFromPicture(const Surface& picture) {
    if (paper_.Sharing().shared) return {false, {}};
    const int32_t w = std::min(picture.Width(), MaxPictureSide);
    const int32_t h = std::min(picture.Height(), MaxPictureSide);
    if (!NewPaper(w, h).applied) return {false, {}};
    LayerStack& layers = *paper_.Layers();
    // The blank paper stays, as its recording has it.
    if (!layers.PasteBitmap(0, picture)) return {false, Repaint::Everything()};
    MarkRecordingInexact();
    layers.ResetWorkCopies();
    layers.SetCurrent(layers.CurrentIndex());
    return {true, Repaint::Everything()};
}

EditResult Canvas::PastePicture(const Surface& picture) {
    if (playing_ || InStroke() || paper_.Sharing().shared || !paper_.HasLayers())
        return {false, {}};
    LayerStack& layers = *paper_.Layers();
    const int32_t layer = layers.CurrentIndex();
    // The paste rebuilds the whole layer, so one undo step must give all of it back. A
    // snapshot taken changes the history even when the paste then fails: a recorded
    // undo would take it where a replay takes an older one.
    const bool snapshot = layers.PushUndoAll(layer);
    const bool pasted = layers.PasteBitmap(layer, picture);
    if (!snapshot && !pasted) return {false, {}};
    MarkRecordingInexact();
    return {true, Repaint::Everything()};
}

void Canvas::SetWorkingCopyCount(int32_t count) {
    if (LayerStack* layers = paper_.Layers()) layers->Flow().SetSlotCount(count);
}

void Canvas::SelectSelectionSlot(int32_t slot) {
    if (SelectionSlots* slots = paper_.Selections()) slots->SetCurrent(slot);
}

void Canvas::ClearCurrentSelection() {
    if (SelectionSlots* slots = paper_.Selections()) slots->ClearSlot(slots->CurrentSlot());
}

}  // namespace brisolan
