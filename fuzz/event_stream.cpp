// Event streams arrive from .wpe and .wpb files and from peers. This target runs
// any input through the validator, the exporter and a record walker that reads
// every record the way the event application does, and checks that they agree.
#include "records/event_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "brushes/brush.h"
#include "default_flags.h"
#include "record_mutator.h"

using namespace brisolan;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "event_stream: %s\n", what);
        __builtin_trap();
    }
}

// Reads one record's payload (its code already read) through the packet's readers.
void ReadPayload(EventStream& p, uint16_t code, Brush& brush) {
    records::VisitKind(code, [&]<class K>(std::type_identity<K>) {
        if constexpr (std::is_same_v<K, records::Stroke>) {
            float x, y, pr;
            p.ReadStrokeStart(brush, x, y, pr);
            // The points of a cut record past the data read as zeros: a few show that, and
            // a point count of tens of thousands would only slow the run down.
            for (int zeros = 0; p.InReadStroke() && zeros < 16;) {
                if (p.Buffer().Remaining() == 0) ++zeros;
                p.ReadStrokePoint(x, y, pr);
            }
        } else if constexpr (std::is_same_v<K, records::Line>) {
            p.Read<K>().ApplyTo(brush);
        } else {
            p.Read<K>();
        }
    });  // unknown codes have no payload
}

// Walks every complete record from the read position; each reader must consume
// exactly the length the shared routine gives. Returns the offset where it stopped.
size_t WalkRecords(EventStream& p, Brush& brush) {
    ByteBuffer& m = p.Buffer();
    for (;;) {
        const int32_t start = m.ReadPos();
        size_t size;
        const RecordState state = EventRecordSize(m.ReadPointer(), size_t(m.Remaining()), &size);
        if (state != RecordState::Complete) {
            // Readers handed a cut record must stay inside the data (they read zeros).
            if (m.Remaining() >= 2) ReadPayload(p, p.ReadCode(), brush);
            return size_t(start);
        }
        ReadPayload(p, p.ReadCode(), brush);
        Check(size_t(m.ReadPos() - start) == size, "a reader consumed a different length");
    }
}

// Any paper size, as files and peers may ask for; the first record is what the
// validator looks at, so it may move like any other.
const record_mutator::Shape kShape = {
    .prefix = 0, .minPaperSide = 0, .maxPaperSide = 0xFFFF, .layers = 26, .keepFirst = false};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrependDefaultFlags(argc, argv);
    return 0;
}

BRISOLAN_RECORD_MUTATOR(kShape)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept from input to input (each is emptied first): a packet's buffer is large.
    static EventStream packet, raw;

    const EventScan scan = ScanEventStream(data, size);
    Check(scan.end <= size, "scan ran past the data");

    // Validator: accepts exactly the streams that open with a new paper and end.
    packet.Clear();
    const bool accepted = packet.LoadFromMemory(data, size);
    const bool expected = scan.stop == StreamStop::EndRecord &&
                          (scan.firstCode == evNewPaper || scan.firstCode == evNewPaperAlt);
    Check(accepted == expected, "validator and scan disagree");
    if (accepted) {
        Check(packet.Buffer().WritePos() == int32_t(size), "validator did not copy everything");
        Check(size == 0 || std::memcmp(packet.Buffer().Memory(), data, size) == 0,
              "validator changed the bytes");
    }

    // The walker over the raw bytes at a scale picked from the input.
    static const float kScales[] = {1.0f, 0.5f, 2.0f, 5.0f, 0.7f, 3.0f};
    raw.Clear();
    raw.Buffer().WriteBuffer(data, int32_t(size));
    raw.SetScale(kScales[size % 6]);
    Brush brush;
    const size_t stop = WalkRecords(raw, brush);
    if (scan.stop != StreamStop::EndRecord) Check(stop == scan.end, "walker and scan disagree");

    // Exporter: exactly the bytes up to the first end record, or nothing at all (the
    // file it writes holds these bytes; the file itself is left to the unit tests).
    const int32_t readPos = raw.Buffer().ReadPos();
    const std::span<const uint8_t> exported = raw.ExportBytes();
    Check(!exported.empty() == (scan.stop == StreamStop::EndRecord), "exporter and scan disagree");
    if (!exported.empty())
        Check(exported.size() == scan.end && std::memcmp(exported.data(), data, scan.end) == 0,
              "exported bytes differ");
    Check(raw.Buffer().ReadPos() == readPos, "export moved the read position");
    return 0;
}
