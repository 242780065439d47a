// RescaleRecords: the records of a playback at a scale, written again as the records of
// what that playback applied, so that the history of an imported drawing replays at
// scale 1 to the paper it was played to.
//
// Only the records with coordinates, sizes or a brush width carry the scale (strokes,
// lines, the layer offset, rectangles, polygons and the three paper sizes); every
// other record is copied as it is. A rescaled record is read back at scale 1 and must
// give the values the playback read, with a brush in the same state: a value outside
// its field (a coordinate beyond 16 bits, a paper side beyond its word) or a width
// between the record's 1/256 steps cannot be written, and the rescaling fails.
#include <cstring>
#include <type_traits>
#include <vector>

#include "brushes/brush.h"
#include "records/event_stream.h"

namespace brisolan {

namespace {

// What a record sets on the brush that reads it.
struct BrushValues {
    int32_t kind, layer;
    uint32_t color;
    bool pressureSize, pressureOpacity, softEdge;
    float minSize, width, gamma, effect, envMix, speed;

    explicit BrushValues(const Brush& b)
        : kind(b.kind),
          layer(b.layerIndex),
          color(b.color),
          pressureSize(b.pressureSize),
          pressureOpacity(b.pressureOpacity),
          softEdge(b.softEdge),
          minSize(b.minSize),
          width(b.width),
          gamma(b.gamma),
          effect(b.effect),
          envMix(b.envMix),
          speed(b.speed) {}
    bool operator==(const BrushValues&) const = default;
};

// A stroke: its first point, then the further ones (x, y, pressure each), as a playback
// reads them.
std::vector<float> ReadStroke(EventStream& s, uint16_t code, Brush& brush) {
    brush.SetKind(static_cast<BrushKind>(code));
    float x, y, p;
    s.ReadStrokeStart(brush, x, y, p);
    std::vector<float> points = {x, y, p};
    for (;;) {
        const EventStream::StrokeStep step = s.ReadStrokeStep(x, y, p);
        if (step == EventStream::StrokeStep::End || step == EventStream::StrokeStep::Wait) break;
        points.insert(points.end(), {x, y, p});
        if (step == EventStream::StrokeStep::LastPoint) break;
    }
    return points;
}

void WriteStroke(EventStream& s, const std::vector<float>& points, const Brush& brush) {
    s.AddStrokeStart(brush, points[0], points[1], points[2]);
    for (size_t i = 3; i + 2 < points.size(); i += 3)
        s.AddStrokePoint(points[i], points[i + 1], points[i + 2]);
    s.EndStroke();
}

// Whether the record just written at before is whole, and its code read again.
bool ReadBackCode(EventStream& out, int32_t before) {
    ByteBuffer& target = out.Buffer();
    size_t written = 0;
    if (EventRecordSize(target.Memory() + before, static_cast<size_t>(target.WritePos() - before),
                        &written) != RecordState::Complete)
        return false;
    out.ReadCode();
    return true;
}

// One record of a scaled kind whose code has been read from in: written to out as what the
// playback read, and read back as a replay reads it, which must give the same values with
// the brush in the same state.
template <class K>
bool Rescale(uint16_t code, EventStream& in, EventStream& out, Brush& played, Brush& replayed) {
    const int32_t before = out.Buffer().WritePos();
    if constexpr (std::is_same_v<K, records::Stroke>) {
        const std::vector<float> applied = ReadStroke(in, code, played);
        WriteStroke(out, applied, played);
        if (!ReadBackCode(out, before)) return false;
        return ReadStroke(out, code, replayed) == applied &&
               BrushValues(replayed) == BrushValues(played);
    } else {
        K applied = in.Read<K>();
        K written = applied;
        if constexpr (std::is_same_v<K, records::Line>) {
            // The brush as the playback left it, which is what the replay must reach.
            applied.ApplyTo(played);
            written = records::Line::Of(played, applied.x0, applied.y0, applied.x1, applied.y1);
        }
        out.Add(written);
        if (!ReadBackCode(out, before)) return false;
        K replay = out.Read<K>();
        if constexpr (std::is_same_v<K, records::Line>) {
            replay.ApplyTo(replayed);
            replay.brush = applied.brush;  // compared through the brushes
            replay.kind = applied.kind;
        }
        return replay == applied && BrushValues(replayed) == BrushValues(played);
    }
}

}  // namespace

bool RescaleRecords(const uint8_t* data, size_t length, float scale, EventStream& out) {
    EventStream in;
    if (!in.Buffer().WriteBuffer(data, static_cast<int32_t>(length))) return false;
    in.SetScale(scale);
    out.SetScale(1.0f);
    // The brushes of the playback and of a replay of the rewritten records.
    Brush played, replayed;
    ByteBuffer& source = in.Buffer();
    ByteBuffer& target = out.Buffer();
    while (source.Remaining() > 0) {
        size_t size = 0;
        const uint8_t* start = source.ReadPointer();
        if (EventRecordSize(start, static_cast<size_t>(source.Remaining()), &size) !=
            RecordState::Complete)
            return false;
        const uint16_t code = static_cast<uint16_t>(start[0] | start[1] << 8);
        bool copied = false, rescaled = false;
        records::VisitKind(code, [&]<class K>(std::type_identity<K>) {
            // Nothing applies evNewPaperAlt, so no playback read a value from it.
            if constexpr (!records::CarriesScale<K>() || std::is_same_v<K, records::NewPaperAlt>) {
                copied = true;
            } else {
                in.ReadCode();
                rescaled = Rescale<K>(code, in, out, played, replayed);
            }
        });
        if (copied) {
            if (!target.WriteBuffer(start, static_cast<int32_t>(size))) return false;
            target.SkipRead(static_cast<int32_t>(size));
            source.SkipRead(static_cast<int32_t>(size));
        } else if (!rescaled) {
            return false;
        }
    }
    return true;
}

}  // namespace brisolan
