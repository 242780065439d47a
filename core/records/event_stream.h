// The event record stream: the body of .wpe files, the payload of the shared
// canvas's data frames and the history inside .wpb files.
//
// Records sit back to back with no header, length prefix or padding; each starts
// with its little-endian u16 EventCode and the code alone fixes its layout. The
// length of a record is computed in exactly one place, EventRecordSize, from the table of
// record kinds (event_records.h); the validator, the exporter, the event application and
// the network sender all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/byte_buffer.h"
#include "base/numeric.h"
#include "records/event_codes.h"
#include "records/event_records.h"

namespace brisolan {

class Brush;

// Counts are u16 on the wire.
constexpr int32_t kMaxStrokePoints = records::kMaxListItems;  // further points of one stroke record
constexpr int32_t kMaxPolygonPoints = records::kMaxListItems;  // vertices of one polygon record
constexpr size_t kBrushBlockSize = records::kBrushBlockSize;
constexpr size_t kStrokeHeaderSize =
    records::LengthRuleOf<records::Stroke>().head;  // code, BrushBlock, first point, N
constexpr size_t kMaxEventRecordSize = kStrokeHeaderSize + 6 * size_t{kMaxStrokePoints};

namespace records {

// The items of a record's list (its vertices or further points); 0 without one.
struct ItemCounter {
    size_t items = 0;
    template <class F, class T>
    void operator()(F, const T&) {}
    void operator()(Vertices, const std::vector<EventPoint>& v) { items = v.size(); }
    void operator()(StrokePoints, const std::vector<StrokePoint>& v) { items = v.size(); }
};
template <class K>
size_t ItemCount(const K& record) {
    ItemCounter counter;
    K::Fields(record, counter);
    return counter.items;
}

// Stores fields at a buffer's write position, integers by their low 8 or 16 bits.
class FieldWriter {
public:
    explicit FieldWriter(ByteBuffer& buffer) : b_(buffer) {}
    void operator()(Byte, int32_t v) { b_.WriteByte(static_cast<uint8_t>(v)); }
    void operator()(Flag, bool v) { b_.WriteByte(v ? 1 : 0); }
    void operator()(Color, uint32_t c) {
        b_.WriteByte(static_cast<uint8_t>(c >> 16));
        b_.WriteByte(static_cast<uint8_t>(c >> 8));
        b_.WriteByte(static_cast<uint8_t>(c));
    }
    void operator()(Coord, int32_t v) { WriteS16(v); }
    void operator()(Side, int32_t v) { b_.WriteWord(static_cast<uint16_t>(v)); }
    void operator()(Small, int32_t v) { WriteS16(v); }
    void operator()(BrushField, const BrushBlock& brush);
    void operator()(Vertices, const std::vector<EventPoint>& points) {
        b_.WriteWord(static_cast<uint16_t>(points.size()));
        for (const EventPoint& p : points) {
            WriteS16(p.x);
            WriteS16(p.y);
        }
    }
    void operator()(StrokePoints, const std::vector<StrokePoint>& points) {
        b_.WriteWord(static_cast<uint16_t>(points.size()));
        for (const StrokePoint& p : points) {
            WriteS16(p.x);
            WriteS16(p.y);
            WriteS16(p.pressure);
        }
    }

private:
    void WriteS16(int32_t v) { b_.WriteSmallInt(static_cast<int16_t>(static_cast<uint16_t>(v))); }
    ByteBuffer& b_;
};

// Reads fields at a buffer's read position, the scaled ones at a playback scale.
class FieldReader {
public:
    FieldReader(ByteBuffer& buffer, float scale) : b_(buffer), scale_(scale) {}
    void operator()(Byte, int32_t& v) { v = b_.ReadByte(); }
    void operator()(Flag, bool& v) { v = b_.ReadByte() == 1; }
    void operator()(Color, uint32_t& c) {
        const uint32_t r = b_.ReadByte(), g = b_.ReadByte(), bl = b_.ReadByte();
        c = r << 16 | g << 8 | bl;
    }
    void operator()(Coord, int32_t& v) { v = Scaled(b_.ReadSmallInt()); }
    void operator()(Side, int32_t& v) { v = Scaled(b_.ReadWord()); }
    void operator()(Small, int32_t& v) { v = b_.ReadSmallInt(); }
    void operator()(BrushField, BrushBlock& brush);
    void operator()(Vertices, std::vector<EventPoint>& points) {
        points.resize(b_.ReadWord());
        for (EventPoint& p : points) {
            p.x = Scaled(b_.ReadSmallInt());
            p.y = Scaled(b_.ReadSmallInt());
        }
    }
    void operator()(StrokePoints, std::vector<StrokePoint>& points) {
        points.resize(b_.ReadWord());
        for (StrokePoint& p : points) {
            p.x = Scaled(b_.ReadSmallInt());
            p.y = Scaled(b_.ReadSmallInt());
            p.pressure = b_.ReadSmallInt();
        }
    }
    // Single precision, as the scale is stored: 10 × 0.7f truncates to 7 here but would
    // give 6 in double.
    int32_t Scaled(int32_t value) const { return TruncToInt(static_cast<float>(value) * scale_); }

private:
    ByteBuffer& b_;
    float scale_;
};

}  // namespace records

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
// The same walk without vector instructions, which it takes on a processor without AVX2.
EventScan ScanEventStreamPlain(const uint8_t* p, size_t n);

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

    void AddEndMark() { Add(records::End{}); }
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

    // ---- Writing. Add appends one complete record of any kind but the stroke, whose
    // record is written point by point below. Integer fields keep their low 8 or 16 bits
    // as the field is wide; a polygon of more than kMaxPolygonPoints vertices is not
    // written. A record begun while a stroke is still open closes that stroke first, so
    // its point count stays right.

    template <class K>
    void Add(const K& record) {
        static_assert(!std::is_same_v<K, records::Stroke>, "a stroke is written by AddStrokeStart");
        constexpr records::LengthRule rule = records::LengthRuleOf<K>();
        size_t items = 0;
        if constexpr (!rule.Fixed()) {
            items = records::ItemCount<K>(record);
            if (items > records::kMaxListItems) return;
        }
        if (!BeginRecord(static_cast<int32_t>(rule.head + rule.unit * items))) return;
        buffer_.WriteWord(K::kCode);
        records::FieldWriter writer(buffer_);
        K::Fields(record, writer);
    }

    // Opens a stroke record; the code is the brush's kind (a kind outside 0..4 as 0).
    void AddStrokeStart(const Brush& brush, float x, float y, float pressure);
    // One further point of the open stroke; nothing outside a stroke or beyond
    // kMaxStrokePoints points.
    void AddStrokePoint(float x, float y, float pressure);
    // Patches the point count; nothing outside a stroke.
    void EndStroke();

    // ---- Reading. Read consumes one record's payload at the read position, after ReadCode
    // took its code, and returns it as the record of its kind. Values come as stored
    // (checking them is the event application's job), and the caller must have found the
    // record complete; bytes that are missing read as 0. Coordinates, sizes, offsets,
    // vertices and paper sizes come back as Trunc(value × scale) computed in single
    // precision; the brush Width as value / 256 × scale, untruncated.

    uint16_t ReadCode() { return buffer_.ReadWord(); }
    template <class K>
    K Read() {
        static_assert(!std::is_same_v<K, records::Stroke>, "a stroke is read by ReadStrokeStart");
        K record;
        records::FieldReader reader(buffer_, scale_);
        K::Fields(record, reader);
        return record;
    }
    // Sets the brush from the record's brush block (BrushBlock::ApplyTo); reading the start of
    // the open stroke record makes the reader follow it. The caller sets the brush's kind
    // from the record's code.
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

private:
    // Closes an open stroke and makes room for a record of size bytes.
    bool BeginRecord(int32_t size);
    // The further point of a stroke, as stored: x, y and pressure × 1024.
    void ReadStrokePointFields(float& x, float& y, float& pressure);

    float scale_ = 1.0f;
    ByteBuffer buffer_;
    bool writeStroke_ = false;
    int32_t writeCount_ = 0;  // points appended since the open stroke started
    bool readStroke_ = false;
    int32_t readCount_ = 0;     // points of the current stroke still to be read
    bool readFollows_ = false;  // the stroke read is the open write stroke
};

}  // namespace brisolan
