#include "records/event_stream.h"

#include <limits>

#include "base/numeric.h"
#include "brushes/brush.h"

namespace brisolan {

namespace {

inline uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline RecordState RecordSize(const uint8_t* p, size_t avail, size_t* size) {
    if (avail < 2) {
        *size = 2;
        return RecordState::Incomplete;
    }
    // Strokes are most of a drawing: their rule is known without a look-up.
    constexpr records::LengthRule kStroke = records::LengthRuleOf<records::Stroke>();
    const uint16_t code = Word(p);
    const records::LengthRule rule = IsStrokeCode(code) ? kStroke : records::FactsOf(code).length;
    if (rule.head == 0) {  // an unknown code has no rule
        *size = 2;
        return RecordState::Unknown;
    }
    if (!rule.Fixed() && avail >= rule.head)
        *size = rule.head + size_t{rule.unit} * Word(p + rule.countAt);
    else
        *size = rule.head;  // a fixed record, or the head that holds the count
    return avail >= *size ? RecordState::Complete : RecordState::Incomplete;
}

// Stored brush parameters are value × 256 in a u16; saturate rather than wrap a
// value the setters let through (up to 256, or a negative one set directly).
uint16_t PackParam(float value) {
    return static_cast<uint16_t>(ClampInt(TruncToInt(value * 256.0f), 0, 65535));
}

}  // namespace

RecordState EventRecordSize(const uint8_t* p, size_t avail, size_t* size) {
    return RecordSize(p, avail, size);
}

bool SkippedWhenShared(uint16_t code) {
    return (records::FactsOf(code).traits & records::kSkippedWhenShared) != 0;
}

int32_t EditedLayer(const uint8_t* record, size_t size) {
    if (size < 3) return -1;
    // Every kind that edits one layer carries its index as its third byte: right after
    // the code, or first in the brush block of strokes and lines.
    return (records::FactsOf(Word(record)).traits & records::kEditsLayer) != 0 ? record[2] : -1;
}

namespace {

// The size of every fixed record by its code, 0 for the rest (strokes, polygons, unknown
// codes) and for the end record, which ends a walk: one read instead of a switch.
struct FixedSizeTable {
    uint8_t size[65536];
};

constexpr FixedSizeTable MakeFixedSizeTable() {
    FixedSizeTable t{};
    for (uint32_t code = 0; code < records::kCodeSpan; ++code)
        t.size[code] = static_cast<uint8_t>(records::FixedSizeOf(static_cast<uint16_t>(code)));
    return t;
}

constexpr FixedSizeTable kFixedSizes = MakeFixedSizeTable();

}  // namespace

EventScan ScanEventStream(const uint8_t* p, size_t n) {
    EventScan scan{StreamStop::Truncated, 0, 0, -1};
    size_t pos = 0;
    for (;;) {
        size_t size;
        const RecordState state = RecordSize(p + pos, n - pos, &size);
        if (state != RecordState::Complete) {
            scan.stop = state == RecordState::Unknown ? StreamStop::Unknown : StreamStop::Truncated;
            scan.end = pos;
            return scan;
        }
        const uint16_t code = Word(p + pos);
        if (scan.records == 0) scan.firstCode = code;
        ++scan.records;
        pos += size;
        if (code == evEnd) {
            scan.stop = StreamStop::EndRecord;
            scan.end = pos;
            return scan;
        }
        // Runs of fixed records of this one size, whatever their codes, are taken eight
        // at a time: the eight positions are known before any of their codes is read,
        // so the walk does not wait on each code to find the next record.
        const size_t s = kFixedSizes.size[code];
        if (s == 0) continue;
        const auto differs = [s](const uint8_t* at) { return kFixedSizes.size[Word(at)] ^ s; };
        while (8 * s <= n - pos) {
            const uint8_t* q = p + pos;
            if ((differs(q) | differs(q + s) | differs(q + 2 * s) | differs(q + 3 * s) |
                 differs(q + 4 * s) | differs(q + 5 * s) | differs(q + 6 * s) |
                 differs(q + 7 * s)) != 0)
                break;
            scan.records += 8;
            pos += 8 * s;
        }
    }
}

// ---- EventStream: whole stream ----

EventStream::EventStream() : buffer_(kBufferSize) {}
EventStream::~EventStream() = default;

void EventStream::Clear() {
    buffer_.Clear();
    writeStroke_ = false;
    writeCount_ = 0;
    readStroke_ = false;
    readCount_ = 0;
    readFollows_ = false;
}

void EventStream::RemoveEndMark() {
    const int32_t end = buffer_.WritePos();
    if (end >= 2 && Word(buffer_.Memory() + end - 2) == evEnd) buffer_.SkipWrite(-2);
}

bool EventStream::LoadFromMemory(const ByteBuffer& source) {
    return LoadFromMemory(source.Memory(), static_cast<size_t>(source.WritePos()));
}

bool EventStream::LoadFromMemory(const uint8_t* data, size_t n) {
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    const EventScan scan = ScanEventStream(data, n);
    if (scan.stop != StreamStop::EndRecord) return false;
    if (scan.firstCode != evNewPaper && scan.firstCode != evNewPaperAlt) return false;
    const auto size = static_cast<int32_t>(n);
    if (size > buffer_.Capacity()) {
        // Grow before touching anything, so that a failure leaves the packet as it was.
        const int32_t readPos = buffer_.ReadPos();
        const int32_t writePos = buffer_.WritePos();
        buffer_.Clear();
        const bool grown = buffer_.Reserve(size);
        buffer_.SetWritePos(writePos);
        buffer_.SkipRead(readPos);
        if (!grown) return false;
    }
    buffer_.Clear();
    buffer_.WriteBuffer(data, size);
    writeStroke_ = readStroke_ = readFollows_ = false;
    writeCount_ = readCount_ = 0;
    return true;
}

bool EventStream::LoadFromFile(const FilePath& path) {
    ByteBuffer source(65536);
    return source.LoadFromFile(path, kMaxLoadFileSize) && LoadFromMemory(source);
}

std::span<const uint8_t> EventStream::ExportBytes() const {
    if (writeStroke_) return {};
    const uint8_t* data = buffer_.Memory();
    const EventScan scan = ScanEventStream(data, static_cast<size_t>(buffer_.WritePos()));
    if (scan.stop != StreamStop::EndRecord) return {};
    // The records are contiguous, so the checked prefix goes out in one piece.
    return {data, scan.end};
}

bool EventStream::SaveToFile(const FilePath& path) const {
    const std::span<const uint8_t> bytes = ExportBytes();
    return !bytes.empty() && WriteFileAtomically(path, bytes.data(), bytes.size());
}

// ---- Writers ----

bool EventStream::BeginRecord(int32_t size) {
    if (writeStroke_) EndStroke();
    return buffer_.Reserve(size);
}

namespace records {

BrushBlock BrushBlock::Of(const Brush& brush) {
    BrushBlock block;
    block.layer = brush.layerIndex;
    block.color = brush.color;
    block.flags = static_cast<uint8_t>((brush.pressureSize ? 1 : 0) |
                                       (brush.pressureOpacity ? 2 : 0) | (brush.softEdge ? 4 : 0));
    block.minSize = brush.minSize;
    block.width = brush.width;
    block.gamma = brush.gamma;
    block.effect = brush.effect;
    block.envMix = brush.envMix;
    block.speed = brush.speed;
    return block;
}

void BrushBlock::ApplyTo(Brush& brush) const {
    brush.SetLayerIndex(layer);
    brush.SetColor(color);
    brush.SetPressureSize((flags & 1) != 0);
    brush.SetPressureOpacity((flags & 2) != 0);
    brush.SetSoftEdge((flags & 4) != 0);
    brush.SetMinSize(minSize);
    brush.SetWidth(width);
    brush.SetRecordedGamma(gamma);
    brush.SetEffect(effect);
    brush.SetEnvMix(envMix);
    brush.SetSpeed(speed);
}

Line Line::Of(const Brush& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const bool plain = brush.kind >= bkWatercolor && brush.kind < kBrushKindCount;
    return Line{BrushBlock::Of(brush), plain ? brush.kind : 0, x0, y0, x1, y1};
}

void Line::ApplyTo(Brush& brush) const {
    this->brush.ApplyTo(brush);
    brush.SetKind(kind >= bkPen && kind < kBrushKindCount ? static_cast<BrushKind>(kind) : bkPen);
}

void FieldWriter::operator()(BrushField, const BrushBlock& brush) {
    (*this)(Byte{}, brush.layer);
    (*this)(Color{}, brush.color);
    b_.WriteByte(brush.flags);
    for (float v :
         {brush.minSize, brush.width, brush.gamma, brush.effect, brush.envMix, brush.speed})
        b_.WriteWord(PackParam(v));
}

void FieldReader::operator()(BrushField, BrushBlock& brush) {
    (*this)(Byte{}, brush.layer);
    (*this)(Color{}, brush.color);
    brush.flags = b_.ReadByte();
    brush.minSize = b_.ReadWord() / 256.0f;
    brush.width = b_.ReadWord() / 256.0f * scale_;
    brush.gamma = b_.ReadWord() / 256.0f;
    brush.effect = b_.ReadWord() / 256.0f;
    brush.envMix = b_.ReadWord() / 256.0f;
    brush.speed = b_.ReadWord() / 256.0f;
}

}  // namespace records

void EventStream::AddStrokeStart(const Brush& brush, float x, float y, float pressure) {
    if (!BeginRecord(kStrokeHeaderSize)) return;
    buffer_.WriteWord(brush.kind < kBrushKindCount ? brush.kind : bkPen);
    // The head with no further points yet: N is written 0 and patched by EndStroke.
    const records::Stroke head{records::BrushBlock::Of(brush),
                               TruncToInt(x),
                               TruncToInt(y),
                               TruncToInt(pressure * 1024.0f),
                               {}};
    records::FieldWriter writer(buffer_);
    records::Stroke::Fields(head, writer);
    writeStroke_ = true;
    writeCount_ = 0;
}

void EventStream::AddStrokePoint(float x, float y, float pressure) {
    // The count is a u16: a further point would wrap it and make the record misparse.
    if (!writeStroke_ || writeCount_ >= kMaxStrokePoints || !buffer_.Reserve(6)) return;
    records::FieldWriter writer(buffer_);
    writer(records::Coord{}, TruncToInt(x));
    writer(records::Coord{}, TruncToInt(y));
    writer(records::Small{}, TruncToInt(pressure * 1024.0f));
    ++writeCount_;
}

void EventStream::EndStroke() {
    if (!writeStroke_) return;
    buffer_.WriteWord(static_cast<uint16_t>(writeCount_), -(6 * writeCount_ + 2));
    writeStroke_ = false;
    if (readFollows_) {
        // The closed record is the last one, so its unread points are all that is left.
        readFollows_ = false;
        readCount_ = buffer_.Remaining() / 6;
    }
}

// ---- Readers ----

void EventStream::ReadStrokePointFields(float& x, float& y, float& pressure) {
    records::FieldReader reader(buffer_, scale_);
    int32_t ix, iy, ip;
    reader(records::Coord{}, ix);
    reader(records::Coord{}, iy);
    reader(records::Small{}, ip);
    x = static_cast<float>(ix);
    y = static_cast<float>(iy);
    pressure = ip / 1024.0f;
}

void EventStream::ReadStrokeStart(Brush& brush, float& x, float& y, float& pressure) {
    records::FieldReader reader(buffer_, scale_);
    records::BrushBlock block;
    reader(records::BrushField{}, block);
    block.ApplyTo(brush);
    ReadStrokePointFields(x, y, pressure);
    readCount_ = buffer_.ReadWord();
    // The open record's count is the placeholder just before its written points.
    readFollows_ = writeStroke_ && buffer_.ReadPos() == buffer_.WritePos() - 6 * writeCount_;
    readStroke_ = readFollows_ || readCount_ > 0;  // N = 0: the first point is the whole stroke
}

bool EventStream::ReadStrokePoint(float& x, float& y, float& pressure) {
    const StrokeStep step = ReadStrokeStep(x, y, pressure);
    return step == StrokeStep::LastPoint || step == StrokeStep::End;
}

EventStream::StrokeStep EventStream::ReadStrokeStep(float& x, float& y, float& pressure) {
    x = y = pressure = 0.0f;
    if (!readStroke_) return StrokeStep::End;
    if (readFollows_ && buffer_.Remaining() < 6) return StrokeStep::Wait;
    if (!readFollows_ && readCount_ == 0) {
        readStroke_ = false;
        return StrokeStep::End;
    }
    ReadStrokePointFields(x, y, pressure);
    if (readFollows_ || --readCount_ > 0) return StrokeStep::Point;
    readStroke_ = false;
    return StrokeStep::LastPoint;
}

}  // namespace brisolan
