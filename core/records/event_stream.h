// The event record stream: the body of .wpe files, the payload of the shared
// canvas's data frames and the history inside .wpb files.
//
// Records sit back to back with no header, length prefix or padding; each starts
// with its little-endian u16 EventCode and the code alone fixes its layout. The
// length of a record is computed in exactly one place, EventRecordSize, which the
// validator, the exporter, the event application and the network sender all use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/byte_buffer.h"
#include "records/event_codes.h"

namespace brisolan {

class Brush;

// A polygon vertex as the polygon records carry it (s16 on the wire).
struct EventPoint {
    int32_t x;
    int32_t y;
};

// Counts are u16 on the wire.
constexpr int32_t kMaxStrokePoints = 65535;   // further points of one stroke record
constexpr int32_t kMaxPolygonPoints = 65535;  // vertices of one polygon record
constexpr size_t kBrushBlockSize = 17;
constexpr size_t kStrokeHeaderSize = 27;  // code, BrushBlock, first point, N
constexpr size_t kMaxEventRecordSize = kStrokeHeaderSize + 6 * size_t{kMaxStrokePoints};

enum class RecordState : uint8_t {
    Complete,    // the whole record is there; size is its length
    Incomplete,  // more bytes are needed; size is the length known so far
    Unknown,     // the code is not a record; size is 2 (the code itself)
};

// The record that starts at p, of which avail bytes are present. For a stroke or
// polygon record the length is known once its count field has arrived; until then
// size is the length of its fixed head.
RecordState EventRecordSize(const uint8_t* p, size_t avail, size_t* size);

// Records that reshape the layer stack or the paper. A shared canvas keeps its size and
// its layers' places (each member owns layers by index), so there they are read and
// ignored.
bool SkippedWhenShared(uint16_t code);

// Known records that a shared canvas does not apply from a member's stream: the end
// record, and evNewPaperAlt, which only files hold. Like an unknown code, they end the
// replay of that member, since what follows cannot be trusted to start at a record.
inline bool EndsMemberStream(uint16_t code) {
    return code == evEnd || code == evNewPaperAlt;
}

// The one layer whose pixels, undo ring, working copy or selection a complete record
// changes, so that a shared canvas can check that a member edits only its own layers;
// -1 for a record that edits no single layer: the layer settings (visibility, opacity,
// mode, which a member may set on any layer), records skipped when shared, the end
// record and unknown codes.
int32_t EditedLayer(const uint8_t* record, size_t size);

enum class StreamStop : uint8_t {
    EndRecord,  // reached the first evEnd
    Unknown,    // a record with an unknown code
    Truncated,  // the data ended inside a record, or with no evEnd
};

struct EventScan {
    StreamStop stop;
    // EndRecord: the offset just past the first evEnd. Otherwise the offset of the
    // record that stopped the walk, which is the end of the last complete record.
    size_t end;
    size_t records;     // complete records walked, the evEnd included
    int32_t firstCode;  // code of the first complete record; -1 when there is none
};

// Walks the records of p[0, n) until the first evEnd, an unknown code or the end
// of the data. Looks at codes and lengths only, never at payload values.
EventScan ScanEventStream(const uint8_t* p, size_t n);

class EventStream;

// The complete records of data[0, length) as a playback at scale reads them, appended
// to out (read at scale 1 from its read position on) as records that a replay at scale
// 1 reads as the same values, with its brush in the same state: what the playback
// applied (event_rescale.cpp). False when a value cannot be written so (a coordinate
// or side beyond its field, a brush width between the record's 1/256 steps) or the data
// ends inside a record; out then holds the records before that one.
bool RescaleRecords(const uint8_t* data, size_t length, float scale, EventStream& out);

// A growable buffer of event records, written at its write position (a recording)
// and read from its read position (a playback), with the playback scale.
//
// Writing and reading keep separate stroke states, so one packet can play a
// stroke back while another is being recorded into it. A stroke record is written
// with a placeholder point count that EndStroke patches in place; while it is
// open the stream ends in an incomplete record, so bytes are copied out of a
// growing packet only while InWriteStroke() is false.
//
// A reader may also follow the stroke record that is still being written (a canvas
// applies its own recording as it writes it): once it has read the open record's
// start, ReadStrokeStep hands out each point as soon as it is written and waits for
// the next; after EndStroke it ends the stroke behind the record's last point. The
// steps are those of reading the finished record.
class EventStream {
public:
    static constexpr int32_t kBufferSize = 256000;

    EventStream();
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Empties the data (capacity kept) and leaves both strokes.
    void Clear();
    void SetScale(float scale) { scale_ = scale; }
    float Scale() const { return scale_; }
    float Progress() const { return buffer_.ReadProgress(); }

    void AddEndMark();
    // Drops a trailing end record written by AddEndMark (nothing else).
    void RemoveEndMark();

    // The validator: accepts a stream that starts with evNewPaper (or evNewPaperAlt),
    // holds only complete records of known codes and reaches an evEnd. On success the
    // packet holds a copy of all of the source's bytes, those after the evEnd too,
    // reads from 0 and is outside any stroke; on failure it is left as it was.
    bool LoadFromMemory(const ByteBuffer& source);
    bool LoadFromMemory(const uint8_t* data, size_t n);
    // LoadFromMemory of the whole file. False for a file that cannot be read whole,
    // is over 1 GiB, or holds no valid stream.
    bool LoadFromFile(const FilePath& path);
    // The exporter: writes the stream up to and including its first evEnd as an
    // event file. False (and any existing file untouched, no partial file) when a
    // stroke is being written, the stream has no evEnd before an unknown code or a
    // truncated record, or any write fails. The read position does not move.
    bool SaveToFile(const FilePath& path) const;
    // The bytes the exporter writes: the stream up to and including its first evEnd.
    // Empty when it would refuse to write (a stroke being written, no evEnd before an
    // unknown code or a truncated record).
    std::span<const uint8_t> ExportBytes() const;

    ByteBuffer& Buffer() { return buffer_; }
    const ByteBuffer& Buffer() const { return buffer_; }
    bool InWriteStroke() const { return writeStroke_; }
    int32_t WrittenPoints() const { return writeCount_; }
    bool InReadStroke() const { return readStroke_; }
    // Points of the stroke being read that are still to come (0 while it follows the
    // open record, whose count is not known yet).
    int32_t PointsToRead() const { return readFollows_ ? 0 : readCount_; }
    // Whether the stroke being read is the record still being written here.
    bool FollowsWriteStroke() const { return readFollows_; }

    // ---- Writers: each appends one complete record. Integer arguments keep their
    // low 8 or 16 bits as the field is wide. A record begun while a stroke is still
    // open closes that stroke first, so its point count stays right.

    void WriteBrushBlock(const Brush& brush);
    // Opens a stroke record; the code is the brush's kind (a kind outside 0..4 as 0).
    void AddStrokeStart(const Brush& brush, float x, float y, float pressure);
    // One further point of the open stroke; nothing outside a stroke or beyond
    // kMaxStrokePoints points.
    void AddStrokePoint(float x, float y, float pressure);
    // Patches the point count; nothing outside a stroke.
    void EndStroke();

    void AddNewLayer(int32_t mode);
    void AddDeleteLayer(int32_t layer);
    void AddDuplicateLayer(int32_t layer);
    void AddMergeDown(int32_t layer);
    void AddUndo(int32_t layer);
    void AddSelectLayer(int32_t layer);
    void AddLayerSolo(int32_t layer);
    void AddFlipLayerVertical(int32_t layer);
    void AddMirrorLayer(int32_t layer);
    void AddRotateLayer180(int32_t layer);
    void AddNegativeLayer(int32_t layer);
    void AddClearLayer(int32_t layer);
    void AddClearLayerUndo(int32_t layer);
    void AddMoveLayer(int32_t from, int32_t to);
    void AddLayerVisible(int32_t layer, bool visible);
    void AddLayerOpacity(int32_t layer, int32_t opacity);
    void AddLayerMode(int32_t layer, int32_t mode);
    void AddFillLayer(int32_t layer, int32_t r, int32_t g, int32_t b);
    void AddOffsetLayer(int32_t layer, int32_t dx, int32_t dy);
    void AddClearRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height);
    void AddFillRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, int32_t r,
                     int32_t g, int32_t b);
    // Nothing is written for n outside 0..kMaxPolygonPoints.
    void AddClearPolygon(int32_t layer, const EventPoint* points, int32_t n);
    void AddFillPolygon(int32_t layer, int32_t r, int32_t g, int32_t b, const EventPoint* points,
                        int32_t n);
    // The kind field holds the brush's kind 1..4 as such and every other kind as 0.
    void AddLine(const Brush& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void AddNewPaper(int32_t width, int32_t height);
    void AddResamplePaper(int32_t width, int32_t height);
    void AddResizePaper(int32_t width, int32_t height, int32_t anchor);
    void AddPaperColor(int32_t r, int32_t g, int32_t b);
    void AddCombineVisible() { AddCodeOnly(evCombineVisible); }
    void AddRotatePaperRight() { AddCodeOnly(evRotatePaperRight); }
    void AddRotatePaperLeft() { AddCodeOnly(evRotatePaperLeft); }
    void AddClearAllUndo() { AddCodeOnly(evClearAllUndo); }
    void AddFlipPaperVertical() { AddCodeOnly(evFlipPaperVertical); }
    void AddMirrorPaper() { AddCodeOnly(evMirrorPaper); }
    void AddRotatePaper180() { AddCodeOnly(evRotatePaper180); }
    void AddNegativePaper() { AddCodeOnly(evNegativePaper); }

    // ---- Readers: each consumes one record's payload at the read position, after
    // ReadCode took its code. They return the values as stored (checking them is the
    // event application's job) and rely on the caller having found the record
    // complete; bytes that are missing read as 0. Coordinates, sizes, offsets,
    // vertices and paper sizes come back as Trunc(value × scale) computed in single
    // precision; the brush Width as value / 256 × scale, untruncated.

    uint16_t ReadCode() { return buffer_.ReadWord(); }
    // Sets the brush's layer, colour, flags and six parameters through its setters.
    void ReadBrushBlock(Brush& brush);
    // Reading the start of the open stroke record makes the reader follow it.
    void ReadStrokeStart(Brush& brush, float& x, float& y, float& pressure);
    // True when it was the stroke's last point (and outside a stroke, reading nothing).
    // For a finished record; a followed one is read with ReadStrokeStep.
    bool ReadStrokePoint(float& x, float& y, float& pressure);
    // One step of the stroke being read: a point, the point that ends the stroke, the
    // end of a followed record all of whose points were read before it was closed, or
    // nothing yet (the followed record's next point is not written). Outside a stroke
    // it reads nothing and reports End.
    enum class StrokeStep : uint8_t { Point, LastPoint, End, Wait };
    StrokeStep ReadStrokeStep(float& x, float& y, float& pressure);
    void ReadNewLayer(int32_t& mode) { mode = buffer_.ReadByte(); }
    void ReadDeleteLayer(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadDuplicateLayer(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadMergeDown(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadUndo(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadSelectLayer(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadLayerSolo(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadFlipLayerVertical(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadMirrorLayer(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadRotateLayer180(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadNegativeLayer(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadClearLayer(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadClearLayerUndo(int32_t& layer) { layer = buffer_.ReadByte(); }
    void ReadMoveLayer(int32_t& from, int32_t& to);
    void ReadLayerVisible(int32_t& layer, bool& visible);
    void ReadLayerOpacity(int32_t& layer, int32_t& opacity);
    void ReadLayerMode(int32_t& layer, int32_t& mode);
    void ReadFillLayer(int32_t& layer, int32_t& r, int32_t& g, int32_t& b);
    void ReadPaperColor(int32_t& r, int32_t& g, int32_t& b);
    void ReadOffsetLayer(int32_t& layer, int32_t& dx, int32_t& dy);
    void ReadClearRect(int32_t& layer, int32_t& x, int32_t& y, int32_t& width, int32_t& height);
    void ReadFillRect(int32_t& layer, int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                      int32_t& r, int32_t& g, int32_t& b);
    // points must have room for kMaxPolygonPoints entries.
    void ReadClearPolygon(int32_t& layer, int32_t& n, EventPoint* points);
    void ReadFillPolygon(int32_t& layer, int32_t& r, int32_t& g, int32_t& b, int32_t& n,
                         EventPoint* points);
    // Also sets the brush's kind from the record's kind field: 0..4 as such, any other
    // value as the pen (the kind a line is written with for every kind but 1..4). The
    // record draws the same whatever kind the brush was left with: a brush replays one
    // member's records on a shared canvas, and every member's in a playback.
    void ReadLine(Brush& brush, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);
    void ReadNewPaper(int32_t& width, int32_t& height);
    void ReadResamplePaper(int32_t& width, int32_t& height);
    void ReadResizePaper(int32_t& width, int32_t& height, int32_t& anchor);

private:
    // Closes an open stroke and makes room for a record of size bytes.
    bool BeginRecord(int32_t size);
    void AddCodeOnly(EventCode code);
    void AddLayerRecord(EventCode code, int32_t layer);
    void WriteColor(int32_t r, int32_t g, int32_t b);
    void WritePoints(const EventPoint* points, int32_t n);
    void ReadColor(int32_t& r, int32_t& g, int32_t& b);
    void ReadPoints(int32_t n, EventPoint* points);
    int32_t ScaledS16() { return Scaled(buffer_.ReadSmallInt()); }
    int32_t ScaledU16() { return Scaled(buffer_.ReadWord()); }
    int32_t Scaled(int32_t value) const;

    float scale_ = 1.0f;
    ByteBuffer buffer_;
    bool writeStroke_ = false;
    int32_t writeCount_ = 0;  // points appended since the open stroke started
    bool readStroke_ = false;
    int32_t readCount_ = 0;     // points of the current stroke still to be read
    bool readFollows_ = false;  // the stroke read is the open write stroke
};

}  // namespace brisolan
