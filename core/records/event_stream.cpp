#include "records/event_stream.h"

#include <limits>

#include "brushes/brush.h"
#include "base/numeric.h"

namespace brisolan {

namespace {

inline uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Total length of a record of fixed size, 0 for a code that is no record or whose
// length depends on a count (strokes and polygons).
constexpr size_t FixedRecordSize(uint16_t code) {
    switch (code) {
        case evCombineVisible:
        case evRotatePaperRight:
        case evRotatePaperLeft:
        case evClearAllUndo:
        case evFlipPaperVertical:
        case evMirrorPaper:
        case evRotatePaper180:
        case evNegativePaper:
        case evEnd:
            return 2;
        case evNewLayer:
        case evDeleteLayer:
        case evDuplicateLayer:
        case evMergeDown:
        case evUndo:
        case evSelectLayer:
        case evLayerSolo:
        case evFlipLayerVertical:
        case evMirrorLayer:
        case evRotateLayer180:
        case evNegativeLayer:
        case evClearLayer:
        case evClearLayerUndo:
            return 3;
        case evMoveLayer:
        case evLayerVisible:
        case evLayerOpacity:
        case evLayerMode:
            return 4;
        case evPaperColor:
            return 5;
        case evFillLayer:
        case evNewPaper:
        case evResamplePaper:
        case evNewPaperAlt:
            return 6;
        case evOffsetLayer:
        case evResizePaper:
            return 7;
        case evClearRect:
            return 11;
        case evFillRect:
            return 14;
        case evLine:
            return 29;
        default:
            return 0;
    }
}

inline RecordState RecordSize(const uint8_t* p, size_t avail, size_t* size) {
    if (avail < 2) {
        *size = 2;
        return RecordState::Incomplete;
    }
    const uint16_t code = Word(p);
    size_t head, countAt, unit;
    if (IsStrokeCode(code)) {
        head = kStrokeHeaderSize, countAt = 25, unit = 6;
    } else if (code == evClearPolygon) {
        head = 5, countAt = 3, unit = 4;
    } else if (code == evFillPolygon) {
        head = 8, countAt = 6, unit = 4;
    } else {
        const size_t fixed = FixedRecordSize(code);
        *size = fixed != 0 ? fixed : 2;
        if (fixed == 0) return RecordState::Unknown;
        return avail >= fixed ? RecordState::Complete : RecordState::Incomplete;
    }
    if (avail < head) {
        *size = head;
        return RecordState::Incomplete;
    }
    *size = head + unit * Word(p + countAt);
    return avail >= *size ? RecordState::Complete : RecordState::Incomplete;
}

// Stored brush parameters are value × 256 in a u16; saturate rather than wrap a
// value the setters let through (up to 256, or a negative one set directly).
uint16_t PackParam(float value) {
    return static_cast<uint16_t>(ClampInt(TruncToInt(value * 256.0f), 0, 65535));
}

int16_t Low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}
uint8_t Low8(int32_t v) {
    return static_cast<uint8_t>(v);
}

}  // namespace

RecordState EventRecordSize(const uint8_t* p, size_t avail, size_t* size) {
    return RecordSize(p, avail, size);
}

bool SkippedWhenShared(uint16_t code) {
    return (code >= evNewLayer && code <= evMergeDown) ||
           (code >= evNewPaper && code <= evClearAllUndo) ||
           (code >= evFlipPaperVertical && code <= evNegativePaper);
}

int32_t EditedLayer(const uint8_t* record, size_t size) {
    if (size < 3) return -1;
    const uint16_t code = Word(record);
    if (SkippedWhenShared(code)) return -1;
    // Strokes and lines carry the layer first in their brush block, every other layer
    // record right after its code.
    const bool edits = IsStrokeCode(code) || code == evLine || code == evUndo ||
                       code == evSelectLayer || code == evLayerSolo ||
                       (code >= evFlipLayerVertical && code <= evFillPolygon) ||
                       code == evClearLayerUndo;
    return edits ? record[2] : -1;
}

namespace {

// The size of every fixed record by its code, 0 for the rest (strokes, polygons, unknown
// codes) and for the end record, which ends a walk: one read instead of a switch.
struct FixedSizeTable {
    uint8_t size[65536];
};

constexpr FixedSizeTable MakeFixedSizeTable() {
    FixedSizeTable t{};
    for (uint32_t code = 0; code < 0x0300; ++code)  // every fixed record's code is below 0x0300
        t.size[code] = static_cast<uint8_t>(FixedRecordSize(static_cast<uint16_t>(code)));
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
                 differs(q + 4 * s) | differs(q + 5 * s) | differs(q + 6 * s) | differs(q + 7 * s)) != 0)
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

void EventStream::AddEndMark() {
    AddCodeOnly(evEnd);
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

void EventStream::AddCodeOnly(EventCode code) {
    if (BeginRecord(2)) buffer_.WriteWord(code);
}

void EventStream::AddLayerRecord(EventCode code, int32_t layer) {
    if (!BeginRecord(3)) return;
    buffer_.WriteWord(code);
    buffer_.WriteByte(Low8(layer));
}

void EventStream::WriteColor(int32_t r, int32_t g, int32_t b) {
    buffer_.WriteByte(Low8(r));
    buffer_.WriteByte(Low8(g));
    buffer_.WriteByte(Low8(b));
}

void EventStream::WritePoints(const EventPoint* points, int32_t n) {
    buffer_.WriteWord(static_cast<uint16_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        buffer_.WriteSmallInt(Low16(points[i].x));
        buffer_.WriteSmallInt(Low16(points[i].y));
    }
}

void EventStream::WriteBrushBlock(const Brush& brush) {
    if (!buffer_.Reserve(kBrushBlockSize)) return;
    buffer_.WriteByte(Low8(brush.layerIndex));
    WriteColor(brush.color >> 16, brush.color >> 8, brush.color);
    buffer_.WriteByte(static_cast<uint8_t>(
        (brush.pressureSize ? 1 : 0) | (brush.pressureOpacity ? 2 : 0) | (brush.softEdge ? 4 : 0)));
    for (float v :
         {brush.minSize, brush.width, brush.gamma, brush.effect, brush.envMix, brush.speed})
        buffer_.WriteWord(PackParam(v));
}

void EventStream::AddStrokeStart(const Brush& brush, float x, float y, float pressure) {
    if (!BeginRecord(kStrokeHeaderSize)) return;
    const uint16_t code = brush.kind <= bkBlurNew ? brush.kind : bkPen;
    buffer_.WriteWord(code);
    WriteBrushBlock(brush);
    buffer_.WriteSmallInt(Low16(TruncToInt(x)));
    buffer_.WriteSmallInt(Low16(TruncToInt(y)));
    buffer_.WriteSmallInt(Low16(TruncToInt(pressure * 1024.0f)));
    buffer_.WriteWord(0);  // N, patched by EndStroke
    writeStroke_ = true;
    writeCount_ = 0;
}

void EventStream::AddStrokePoint(float x, float y, float pressure) {
    // The count is a u16: a further point would wrap it and make the record misparse.
    if (!writeStroke_ || writeCount_ >= kMaxStrokePoints || !buffer_.Reserve(6)) return;
    buffer_.WriteSmallInt(Low16(TruncToInt(x)));
    buffer_.WriteSmallInt(Low16(TruncToInt(y)));
    buffer_.WriteSmallInt(Low16(TruncToInt(pressure * 1024.0f)));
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

void EventStream::AddNewLayer(int32_t mode) {
    AddLayerRecord(evNewLayer, mode);
}
void EventStream::AddDeleteLayer(int32_t layer) {
    AddLayerRecord(evDeleteLayer, layer);
}
void EventStream::AddDuplicateLayer(int32_t layer) {
    AddLayerRecord(evDuplicateLayer, layer);
}
void EventStream::AddMergeDown(int32_t layer) {
    AddLayerRecord(evMergeDown, layer);
}
void EventStream::AddUndo(int32_t layer) {
    AddLayerRecord(evUndo, layer);
}
void EventStream::AddSelectLayer(int32_t layer) {
    AddLayerRecord(evSelectLayer, layer);
}
void EventStream::AddLayerSolo(int32_t layer) {
    AddLayerRecord(evLayerSolo, layer);
}
void EventStream::AddFlipLayerVertical(int32_t layer) {
    AddLayerRecord(evFlipLayerVertical, layer);
}
void EventStream::AddMirrorLayer(int32_t layer) {
    AddLayerRecord(evMirrorLayer, layer);
}
void EventStream::AddRotateLayer180(int32_t layer) {
    AddLayerRecord(evRotateLayer180, layer);
}
void EventStream::AddNegativeLayer(int32_t layer) {
    AddLayerRecord(evNegativeLayer, layer);
}
void EventStream::AddClearLayer(int32_t layer) {
    AddLayerRecord(evClearLayer, layer);
}
void EventStream::AddClearLayerUndo(int32_t layer) {
    AddLayerRecord(evClearLayerUndo, layer);
}

void EventStream::AddMoveLayer(int32_t from, int32_t to) {
    if (!BeginRecord(4)) return;
    buffer_.WriteWord(evMoveLayer);
    buffer_.WriteByte(Low8(from));
    buffer_.WriteByte(Low8(to));
}

void EventStream::AddLayerVisible(int32_t layer, bool visible) {
    if (!BeginRecord(4)) return;
    buffer_.WriteWord(evLayerVisible);
    buffer_.WriteByte(Low8(layer));
    buffer_.WriteByte(visible ? 1 : 0);
}

void EventStream::AddLayerOpacity(int32_t layer, int32_t opacity) {
    if (!BeginRecord(4)) return;
    buffer_.WriteWord(evLayerOpacity);
    buffer_.WriteByte(Low8(layer));
    buffer_.WriteByte(Low8(opacity));
}

void EventStream::AddLayerMode(int32_t layer, int32_t mode) {
    if (!BeginRecord(4)) return;
    buffer_.WriteWord(evLayerMode);
    buffer_.WriteByte(Low8(layer));
    buffer_.WriteByte(Low8(mode));
}

void EventStream::AddFillLayer(int32_t layer, int32_t r, int32_t g, int32_t b) {
    if (!BeginRecord(6)) return;
    buffer_.WriteWord(evFillLayer);
    buffer_.WriteByte(Low8(layer));
    WriteColor(r, g, b);
}

void EventStream::AddOffsetLayer(int32_t layer, int32_t dx, int32_t dy) {
    if (!BeginRecord(7)) return;
    buffer_.WriteWord(evOffsetLayer);
    buffer_.WriteByte(Low8(layer));
    buffer_.WriteSmallInt(Low16(dx));
    buffer_.WriteSmallInt(Low16(dy));
}

void EventStream::AddClearRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!BeginRecord(11)) return;
    buffer_.WriteWord(evClearRect);
    buffer_.WriteByte(Low8(layer));
    for (int32_t v : {x, y, width, height}) buffer_.WriteSmallInt(Low16(v));
}

void EventStream::AddFillRect(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t r, int32_t g, int32_t b) {
    if (!BeginRecord(14)) return;
    buffer_.WriteWord(evFillRect);
    buffer_.WriteByte(Low8(layer));
    for (int32_t v : {x, y, width, height}) buffer_.WriteSmallInt(Low16(v));
    WriteColor(r, g, b);
}

void EventStream::AddClearPolygon(int32_t layer, const EventPoint* points, int32_t n) {
    if (n < 0 || n > kMaxPolygonPoints || !BeginRecord(5 + 4 * n)) return;
    buffer_.WriteWord(evClearPolygon);
    buffer_.WriteByte(Low8(layer));
    WritePoints(points, n);
}

void EventStream::AddFillPolygon(int32_t layer, int32_t r, int32_t g, int32_t b,
                                 const EventPoint* points, int32_t n) {
    if (n < 0 || n > kMaxPolygonPoints || !BeginRecord(8 + 4 * n)) return;
    buffer_.WriteWord(evFillPolygon);
    buffer_.WriteByte(Low8(layer));
    WriteColor(r, g, b);
    WritePoints(points, n);
}

void EventStream::AddLine(const Brush& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!BeginRecord(29)) return;
    buffer_.WriteWord(evLine);
    WriteBrushBlock(brush);
    const bool plain = brush.kind >= bkWatercolor && brush.kind <= bkBlurNew;
    buffer_.WriteSmallInt(plain ? brush.kind : 0);
    for (int32_t v : {x0, y0, x1, y1}) buffer_.WriteSmallInt(Low16(v));
}

void EventStream::AddNewPaper(int32_t width, int32_t height) {
    if (!BeginRecord(6)) return;
    buffer_.WriteWord(evNewPaper);
    buffer_.WriteWord(static_cast<uint16_t>(width));
    buffer_.WriteWord(static_cast<uint16_t>(height));
}

void EventStream::AddResamplePaper(int32_t width, int32_t height) {
    if (!BeginRecord(6)) return;
    buffer_.WriteWord(evResamplePaper);
    buffer_.WriteWord(static_cast<uint16_t>(width));
    buffer_.WriteWord(static_cast<uint16_t>(height));
}

void EventStream::AddResizePaper(int32_t width, int32_t height, int32_t anchor) {
    if (!BeginRecord(7)) return;
    buffer_.WriteWord(evResizePaper);
    buffer_.WriteWord(static_cast<uint16_t>(width));
    buffer_.WriteWord(static_cast<uint16_t>(height));
    buffer_.WriteByte(Low8(anchor));
}

void EventStream::AddPaperColor(int32_t r, int32_t g, int32_t b) {
    if (!BeginRecord(5)) return;
    buffer_.WriteWord(evPaperColor);
    WriteColor(r, g, b);
}

// ---- Readers ----

// Single precision, as the scale is stored: 10 × 0.7f truncates to 7 here but
// would give 6 in double.
int32_t EventStream::Scaled(int32_t value) const {
    return TruncToInt(static_cast<float>(value) * scale_);
}

void EventStream::ReadColor(int32_t& r, int32_t& g, int32_t& b) {
    r = buffer_.ReadByte();
    g = buffer_.ReadByte();
    b = buffer_.ReadByte();
}

void EventStream::ReadPoints(int32_t n, EventPoint* points) {
    for (int32_t i = 0; i < n; ++i) {
        points[i].x = ScaledS16();
        points[i].y = ScaledS16();
    }
}

void EventStream::ReadBrushBlock(Brush& brush) {
    brush.SetLayerIndex(buffer_.ReadByte());
    int32_t r, g, b;
    ReadColor(r, g, b);
    brush.SetColor(static_cast<uint32_t>(r << 16 | g << 8 | b));
    const uint8_t flags = buffer_.ReadByte();
    brush.SetPressureSize((flags & 1) != 0);
    brush.SetPressureOpacity((flags & 2) != 0);
    brush.SetSoftEdge((flags & 4) != 0);
    brush.SetMinSize(buffer_.ReadWord() / 256.0f);
    brush.SetWidth(buffer_.ReadWord() / 256.0f * scale_);
    brush.SetRecordedGamma(buffer_.ReadWord() / 256.0f);
    brush.SetEffect(buffer_.ReadWord() / 256.0f);
    brush.SetEnvMix(buffer_.ReadWord() / 256.0f);
    brush.SetSpeed(buffer_.ReadWord() / 256.0f);
}

void EventStream::ReadStrokeStart(Brush& brush, float& x, float& y, float& pressure) {
    ReadBrushBlock(brush);
    x = static_cast<float>(ScaledS16());
    y = static_cast<float>(ScaledS16());
    pressure = buffer_.ReadSmallInt() / 1024.0f;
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
    x = static_cast<float>(ScaledS16());
    y = static_cast<float>(ScaledS16());
    pressure = buffer_.ReadSmallInt() / 1024.0f;
    if (readFollows_ || --readCount_ > 0) return StrokeStep::Point;
    readStroke_ = false;
    return StrokeStep::LastPoint;
}

void EventStream::ReadMoveLayer(int32_t& from, int32_t& to) {
    from = buffer_.ReadByte();
    to = buffer_.ReadByte();
}

void EventStream::ReadLayerVisible(int32_t& layer, bool& visible) {
    layer = buffer_.ReadByte();
    visible = buffer_.ReadByte() == 1;
}

void EventStream::ReadLayerOpacity(int32_t& layer, int32_t& opacity) {
    layer = buffer_.ReadByte();
    opacity = buffer_.ReadByte();
}

void EventStream::ReadLayerMode(int32_t& layer, int32_t& mode) {
    layer = buffer_.ReadByte();
    mode = buffer_.ReadByte();
}

void EventStream::ReadFillLayer(int32_t& layer, int32_t& r, int32_t& g, int32_t& b) {
    layer = buffer_.ReadByte();
    ReadColor(r, g, b);
}

void EventStream::ReadPaperColor(int32_t& r, int32_t& g, int32_t& b) {
    ReadColor(r, g, b);
}

void EventStream::ReadOffsetLayer(int32_t& layer, int32_t& dx, int32_t& dy) {
    layer = buffer_.ReadByte();
    dx = ScaledS16();
    dy = ScaledS16();
}

void EventStream::ReadClearRect(int32_t& layer, int32_t& x, int32_t& y, int32_t& width,
                                int32_t& height) {
    layer = buffer_.ReadByte();
    x = ScaledS16();
    y = ScaledS16();
    width = ScaledS16();
    height = ScaledS16();
}

void EventStream::ReadFillRect(int32_t& layer, int32_t& x, int32_t& y, int32_t& width,
                               int32_t& height, int32_t& r, int32_t& g, int32_t& b) {
    ReadClearRect(layer, x, y, width, height);
    ReadColor(r, g, b);
}

void EventStream::ReadClearPolygon(int32_t& layer, int32_t& n, EventPoint* points) {
    layer = buffer_.ReadByte();
    n = buffer_.ReadWord();
    ReadPoints(n, points);
}

void EventStream::ReadFillPolygon(int32_t& layer, int32_t& r, int32_t& g, int32_t& b, int32_t& n,
                                  EventPoint* points) {
    layer = buffer_.ReadByte();
    ReadColor(r, g, b);
    n = buffer_.ReadWord();
    ReadPoints(n, points);
}

void EventStream::ReadLine(Brush& brush, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    ReadBrushBlock(brush);
    const int16_t kind = buffer_.ReadSmallInt();
    brush.SetKind(kind >= bkPen && kind <= bkBlurNew ? static_cast<BrushKind>(kind) : bkPen);
    x0 = ScaledS16();
    y0 = ScaledS16();
    x1 = ScaledS16();
    y1 = ScaledS16();
}

void EventStream::ReadNewPaper(int32_t& width, int32_t& height) {
    width = ScaledU16();
    height = ScaledU16();
}

void EventStream::ReadResamplePaper(int32_t& width, int32_t& height) {
    ReadNewPaper(width, height);
}

void EventStream::ReadResizePaper(int32_t& width, int32_t& height, int32_t& anchor) {
    ReadNewPaper(width, height);
    anchor = buffer_.ReadByte();
}

}  // namespace brisolan
