#include "records/event_stream.h"

#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// The longest fixed record.
constexpr size_t MaxFixedSize() {
    size_t most = 0;
    for (uint32_t code = 0; code < 65536; ++code)
        most = kFixedSizes.size[code] > most ? kFixedSizes.size[code] : most;
    return most;
}

// Every fixed code is 0x01LL or 0x02LL with LL below 0x40, so that its size is also entry
// (high byte - 1) × 64 + LL of a table of 128.
constexpr bool FixedCodesAreCompact() {
    for (uint32_t code = 0; code < 65536; ++code) {
        const uint32_t high = code >> 8, low = code & 0xFF;
        if (kFixedSizes.size[code] != 0 && !((high == 1 || high == 2) && low < 0x40)) return false;
    }
    return true;
}
static_assert(FixedCodesAreCompact());

// Runs of fixed records are walked through blocks of the stream: first the size that a
// record starting at each of the block's positions would have (0 where the two bytes
// there are no fixed code), found for all positions at once, then the records one after
// another. A walk stops at the first position whose size is 0 (a variable or unknown
// record, the end record, all taken one at a time).
constexpr size_t kBlock = 256;
// A block needs its positions' two bytes and every record starting in it whole.
constexpr size_t kBlockReach = kBlock + MaxFixedSize();

// Walks the fixed records from pos on; returns where the walk stopped.
size_t WalkFixedPlain(const uint8_t* p, size_t n, size_t pos, size_t& records) {
    uint8_t sizes[kBlock];
    while (n - pos > kBlockReach) {
        for (size_t i = 0; i < kBlock; ++i) sizes[i] = kFixedSizes.size[Word(p + pos + i)];
        size_t at = 0;
        while (at < kBlock && sizes[at] != 0) {
            at += sizes[at];
            ++records;
        }
        pos += at;
        if (at < kBlock) return pos;
    }
    return pos;
}

#if defined(__SSE2__)
// The 128-entry table of the sizes of codes 0x0100..0x013F and 0x0200..0x023F, in eight
// rows of 16 for the byte shuffles, each row twice (both halves of a 256-bit register
// shuffle alike).
struct CompactSizeTable {
    alignas(32) uint8_t row[8][32];
};

constexpr CompactSizeTable MakeCompactSizeTable() {
    CompactSizeTable t{};
    for (uint32_t index = 0; index < 128; ++index) {
        const uint8_t size = kFixedSizes.size[0x0100 + (index >> 6 << 8) + (index & 63)];
        t.row[index >> 4][index & 15] = t.row[index >> 4][16 + (index & 15)] = size;
    }
    return t;
}

constexpr CompactSizeTable kCompactSizes = MakeCompactSizeTable();

// The rows up to the last that holds a size (codes 0x0220.. are all unknown).
constexpr int CompactRows() {
    int rows = 0;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j)
            if (kCompactSizes.row[k][j] != 0) rows = k + 1;
    return rows;
}
constexpr int kCompactRows = CompactRows();

// With AVX2 the block is cut into windows of 16 positions, each in one half of a 256-bit
// register, and for every position of a window the walk's next eight steps are found at
// once by doubling (where two steps lead, where four lead, where eight lead): where the
// walk from there leaves the window (or stops in it) and how many records it passes. The
// walk then takes a window in one step, however many records it holds (eight at most:
// none is shorter than two bytes).
constexpr size_t kPrefetchAhead = 2048;

__attribute__((target("avx2"))) void WindowJumpsAvx2(const uint8_t* p, uint8_t* jump,
                                                     uint8_t* count) {
    const __m256i one = _mm256_set1_epi8(1), two = _mm256_set1_epi8(2);
    const __m256i lowMost = _mm256_set1_epi8(0x3F), bit6 = _mm256_set1_epi8(0x40);
    const __m256i bit7 = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i lift = _mm256_set1_epi8(0x70), sixteen = _mm256_set1_epi8(16);
    const __m256i iota = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0,
                                          1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (size_t i = 0; i < kBlock; i += 32) {
        // The stream is read from memory at a few bytes a cycle: the hardware's own
        // prefetch falls behind.
        _mm_prefetch(reinterpret_cast<const char*>(p + i + kPrefetchAhead), _MM_HINT_T0);
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
        const __m256i high2 = _mm256_cmpeq_epi8(high, two);
        const __m256i highOk = _mm256_or_si256(_mm256_cmpeq_epi8(high, one), high2);
        const __m256i lowOk = _mm256_cmpeq_epi8(_mm256_min_epu8(low, lowMost), low);
        // The table index, with bit 7 set where the code is no fixed one.
        const __m256i index =
            _mm256_or_si256(_mm256_or_si256(low, _mm256_and_si256(high2, bit6)),
                            _mm256_andnot_si256(_mm256_and_si256(highOk, lowOk), bit7));
        // Row k's shuffle sees an index below 0x80 only where the index lies in that row.
        __m256i size = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int k = 0; k < kCompactRows; ++k) {
            const __m256i row =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompactSizes.row[k]));
            const __m256i inRow = _mm256_adds_epu8(
                _mm256_xor_si256(index, _mm256_set1_epi8(static_cast<char>(k << 4))), lift);
            size = _mm256_or_si256(size, _mm256_shuffle_epi8(row, inRow));
        }
        // One step: to the next record (a position of size 0 steps onto itself), one
        // record passed. Then three doublings.
        __m256i to = _mm256_add_epi8(iota, size);
        __m256i passed = _mm256_andnot_si256(_mm256_cmpeq_epi8(size, _mm256_setzero_si256()), one);
#pragma GCC unroll 3
        for (int d = 0; d < 3; ++d) {
            const __m256i inside = _mm256_cmpgt_epi8(sixteen, to);
            // Where the step leads out of the window, the shuffle gives 0 (bit 7).
            const __m256i from = _mm256_or_si256(to, _mm256_andnot_si256(inside, bit7));
            passed = _mm256_add_epi8(passed, _mm256_shuffle_epi8(passed, from));
            to = _mm256_blendv_epi8(to, _mm256_shuffle_epi8(to, from), inside);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(jump + i), to);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(count + i), passed);
    }
}

__attribute__((target("avx2"))) size_t WalkFixedAvx2(const uint8_t* p, size_t n, size_t pos,
                                                     size_t& records) {
    uint8_t jump[kBlock], count[kBlock];
    while (n - pos > kBlockReach) {
        WindowJumpsAvx2(p + pos, jump, count);
        size_t at = 0;
        do {
            const size_t window = at & ~size_t{15}, to = jump[at];
            records += count[at];
            at = window + to;
            if (to < 16) return pos + at;  // stopped inside the window
        } while (at < kBlock);
        pos += at;
    }
    return pos;
}

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

template <size_t (*WalkFixed)(const uint8_t*, size_t, size_t, size_t&)>
EventScan Scan(const uint8_t* p, size_t n) {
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
        // The fixed records that follow; the record that ends their run is taken above,
        // as are those too near the end of the data for a block.
        if (n - pos > kBlockReach && kFixedSizes.size[Word(p + pos)] != 0)
            pos = WalkFixed(p, n, pos, scan.records);
    }
}

}  // namespace

EventScan ScanEventStream(const uint8_t* p, size_t n) {
#if defined(__SSE2__)
    if (CpuHasAvx2()) return Scan<WalkFixedAvx2>(p, n);
#endif
    return Scan<WalkFixedPlain>(p, n);
}

EventScan ScanEventStreamPlain(const uint8_t* p, size_t n) {
    return Scan<WalkFixedPlain>(p, n);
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
