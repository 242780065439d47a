// Canvas: one document as its drawing window edits it. It owns the paper, the
// recording of every edit (the event stream that an event file exports and a layered
// image file keeps as its history) and the outgoing queue (the bytes a peer of a shared
// canvas must get).
//
// There is one edit path. Each edit method writes its record into the recording and
// applies that record through the event application (Paper::ApplyEvent), the code that
// also replays event files and peers' streams; the queue then receives the same bytes.
// What the author sees is therefore what every replay and every peer gets.
//
// A pen stroke's record stays open while the pen moves. BeginStroke writes its start
// and applies it (the stroke begins; nothing is drawn), each StrokePoint writes one
// point and applies it (one segment drawn and recomposed), EndStroke closes the record
// and applies its end (the undo snapshot and the commit into the layer). These are the
// steps a replay of the finished record takes, in the same order, on the same values,
// so the pixels equal it. An edit made while a stroke is open closes the stroke first,
// as the recording does. The queue receives a stroke's record once it is closed: a peer
// is sent whole records only.
//
// Every edit returns what the caller repaints. What a command does beyond its record
// (the selection outline, the brush, colour and layer windows) is the caller's. An edit
// whose record cannot be applied (a paper size outside 1..MaxPaperSide, memory running
// out while the paper is reshaped) or written is refused: it leaves no record.
//
// Two changes are no records: a picture pasted into a layer and a paper opened from a
// picture. The paper holds what no replay of the recording gives, so the canvas marks
// the recording as no longer reproducing the paper (the paper's event-export-disabled
// flag, which the layered image file keeps); an event file of it is then not offered.
// Nothing goes to the outgoing queue, and a shared canvas refuses the paste.
//
// On a shared canvas the records that reshape the layer stack or the paper are skipped
// when applied, here as on every peer; the layer selection alone also makes the layer
// the local user's current one, which a peer's selection never does.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/byte_buffer.h"
#include "brushes/brush.h"
#include "document/paper.h"
#include "pixels/plane.h"
#include "records/event_stream.h"

namespace brisolan {

struct EditResult {
    bool applied = true;  // false: refused, nothing recorded
    Repaint repaint;
};

class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The paper as everything but the canvas sees it: read-only, its view state aside
    // (see Paper). Every change of the document is one of the calls below.
    const Paper& GetPaper() const { return paper_; }
    const EventStream& Recording() const { return recording_; }
    // Whole records, in the order they were made; the session takes them off from its
    // read position. Offline nothing takes them.
    ByteBuffer& Outgoing() { return outgoing_; }
    // The brush that applies this canvas's strokes and lines: after one it holds the
    // parameters the record carried.
    const Brush& PlayBrush() const { return playBrush_; }
    void SetSharing(const CanvasSharing& sharing) { paper_.SetSharing(sharing); }
    // How many layers may hold a working copy at once (a shared canvas keeps one for
    // each member's stroke).
    void SetWorkingCopyCount(int32_t count);
    // The name of the file the document was opened from or saved as, "NONAME" for none.
    void SetName(const std::string& name) { paper_.SetName(name); }
    // Layer thumbnails and the preview image left alone (the viewer shows neither).
    void SetPreviewOff(uint8_t flag) { paper_.SetPreviewOff(flag); }
    bool InStroke() const { return recording_.InWriteStroke(); }

    Brush& PlayBrush() { return playBrush_; }
    // False once the paper holds what a replay of the recording does not give (a
    // picture pasted or opened, a scaled playback's history that could not be recorded
    // exactly, a layered image file without a usable history).
    bool RecordingReproducesPaper() const { return paper_.EventExportDisabled() == 0; }
    // One step of another stream (a peer's, an imported file's) applied to the paper,
    // with the brush that replays that stream.
    ApplyResult ApplyStep(EventStream& stream, Brush& brush) {
        return paper_.ApplyEvent(stream, brush);
    }

    // --- Playback of an event file -------------------------------------------------------
    // The recording becomes the file's records (checked by the validator), read at the
    // scale; nothing is applied yet. While the playback runs every edit is refused: the
    // recording is the stream being played, and a record written into it would be
    // played out of order. False (the canvas unchanged) for a refused file.
    bool StartPlayback(const FilePath& path, float scale);
    bool Playing() const { return playing_; }
    struct PlaybackStep {
        ApplyResult applied;
        // The playback ended with this step: at the end record (finished) or at a record
        // the paper could not apply (refused).
        bool ended = false;
        bool finished = false;
    };
    // Applies the next record, or the next point of a stroke record, with the play
    // brush. A playback that ends is cut at the start of the record that ended it, so
    // that what is drawn afterwards continues the history played.
    PlaybackStep PlayStep();
    // Ends the playback between records, dropping everything not played yet; false
    // (and nothing changed) while a stroke record is still being played.
    bool StopPlayback();
    // A playback at a scale other than 1 leaves the records it applied in the recording
    // (rescaled: a replay at scale 1 repeats what it drew), so that the history goes on
    // and exports as the paper shows it. Where a value cannot be recorded so, the
    // history stays as played and its export is disabled (EventExportDisabled); this
    // tells whether the last playback ended that way.
    bool PlayedHistoryInexact() const { return playedHistoryInexact_; }

    // --- Files ------------------------------------------------------------------------
    // The recording as an event file (with an end record; the recording is left as it
    // was). False while a stroke is open or when the file could not be written.
    bool ExportEvents(const FilePath& path);
    // The layered image file of the paper with the recording as its history.
    WpbResult SaveToFile(const FilePath& path);
    // Reads a layered image file; its history becomes the recording, already applied
    // and sent (a loaded canvas is not shared).
    WpbResult LoadFromFile(const FilePath& path);

    // --- Strokes and lines (the brush's kind, layer, colour and parameters go into the
    //     record) --------------------------------------------------------------------------
    EditResult BeginStroke(const Brush& brush, float x, float y, float pressure);
    // Nothing outside a stroke, and nothing beyond the record's kMaxStrokePoints points.
    EditResult StrokePoint(float x, float y, float pressure);
    EditResult EndStroke();
    EditResult Line(const Brush& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // --- The layer stack -----------------------------------------------------------------
    EditResult NewLayer(uint8_t mode);
    EditResult DeleteLayer(int32_t layer);
    EditResult CombineVisible();
    EditResult DuplicateLayer(int32_t layer);
    EditResult MoveLayer(int32_t from, int32_t to);
    EditResult MergeDown(int32_t layer);
    EditResult Undo(int32_t layer);
    EditResult SelectLayer(int32_t layer);
    EditResult SetLayerVisible(int32_t layer, bool visible);
    EditResult SetLayerOpacity(int32_t layer, uint8_t opacity);
    // The layer shows this opacity until the next opacity edit, with nothing recorded:
    // the live preview of a slider drag, recorded with SetLayerOpacity on release (or
    // taken back with the old opacity when the drag is cancelled). Nothing is
    // recomposed.
    void PreviewLayerOpacity(int32_t layer, uint8_t opacity);
    EditResult SetLayerMode(int32_t layer, uint8_t mode);
    EditResult ToggleSolo(int32_t layer);
    EditResult ClearLayerUndo(int32_t layer);

    // --- Layer filters and fills (colours 0x00RRGGBB; whole-layer edits work through
    //     the current selection slot, polygons through the selection slots) --------------
    EditResult FlipLayerVertical(int32_t layer);
    EditResult MirrorLayer(int32_t layer);
    EditResult RotateLayer180(int32_t layer);
    EditResult NegativeLayer(int32_t layer);
    EditResult ClearLayer(int32_t layer);
    EditResult FillLayer(int32_t layer, uint32_t color);
    EditResult OffsetLayer(int32_t layer, int32_t dx, int32_t dy);
    EditResult ClearRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height);
    EditResult FillRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t color);
    // Nothing is recorded for more than kMaxPolygonPoints vertices.
    EditResult ClearPolygon(int32_t layer, std::span<const IntPoint> points);
    EditResult FillPolygon(int32_t layer, uint32_t color, std::span<const IntPoint> points);

    // --- The paper (the commands that reshape or filter it also clear every undo ring
    //     with ClearAllUndo) -----------------------------------------------------------------
    EditResult NewPaper(int32_t width, int32_t height);
    EditResult SetPaperColor(uint32_t color);
    EditResult ResizePaper(int32_t width, int32_t height, int32_t anchor);
    EditResult ResamplePaper(int32_t width, int32_t height);
    EditResult RotatePaperRight();
    EditResult RotatePaperLeft();
    EditResult ClearAllUndo();
    EditResult FlipPaperVertical();
    EditResult MirrorPaper();
    EditResult RotatePaper180();
    EditResult NegativePaper();

    // --- The selection slots' choice (no records: which slot the next whole-layer edit
    //     works through is the user's view of the selections, as the slot list shows
    //     it) ------------------------------------------------------------------------------
    // Makes a slot that exists the current one.
    void SelectSelectionSlot(int32_t slot);
    // Empties the current slot (a click of the shape tools without a shape).
    void ClearCurrentSelection();

    // --- Pictures (no records: the recording stops reproducing the paper) ---------------
    // A new paper of the picture's size, at most MaxPictureSide on each side (its
    // top-left part is kept), with the picture in its one layer; only the paper's size
    // is recorded. Refused while a playback runs and on a shared canvas; refused with
    // nothing recorded when the paper cannot be made, and with the blank paper of the
    // recording left when the picture cannot be put into it.
    EditResult NewPaperFromPicture(const Surface& picture);
    // The current layer's whole image rebuilt from the picture placed at the paper's
    // top left (the layer's background where it does not reach, cut at the paper's
    // edges), with one undo step that gives back the whole layer. Refused, nothing
    // changed, while a playback runs or a stroke is open, on a shared canvas (its peers
    // could not follow) and before the paper is sized.
    EditResult PastePicture(const Surface& picture);

private:
    // Tests reach the paper behind the edit path to set up states that no record makes
    // (tests/support/canvas_access.h).
    friend struct CanvasAccess;

    // Writes one record with Write(recording) and applies what is unread. A record
    // that ends the application is taken back out and the edit refused.
    template <typename Write>
    EditResult Record(Write write);
    // Applies every unread step of the recording, up to a wait inside the open stroke;
    // false when a step ended the application.
    bool ApplyPending(Repaint& repaint);
    // Appends the recording's complete records not queued yet to the outgoing queue.
    void QueueWritten();
    // The recording keeps its first `length` bytes, all of them applied, rescaled to
    // what was applied when they were read at another scale; later records are read
    // at scale 1 again.
    void EndPlaybackAt(int32_t length);
    // From now on the recording does not reproduce the paper.
    void MarkRecordingInexact() { paper_.SetEventExportDisabled(1); }

    Paper paper_;
    EventStream recording_;
    ByteBuffer outgoing_;
    Brush playBrush_;
    int32_t queuedUpTo_ = 0;  // recording bytes already in the queue
    bool playing_ = false;
    int32_t playRecordStart_ = 0;  // where the record being played begins
    bool playedHistoryInexact_ = false;
};

}  // namespace brisolan
