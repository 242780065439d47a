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
        : kind(b.kind), layer(b.layerIndex), color(b.color), pressureSize(b.pressureSize),
          pressureOpacity(b.pressureOpacity), softEdge(b.softEdge), minSize(b.minSize),
          width(b.width), gamma(b.gamma), effect(b.effect), envMix(b.envMix), speed(b.speed) {}
    bool operator==(const BrushValues&) const = default;
};

// The values one record of a scaled code gives its reader, as the readers give them.
struct ScaledRecord {
    int32_t layer = 0, a = 0, b = 0, c = 0, d = 0, red = 0, green = 0, blue = 0;
    std::vector<float> points;  // a stroke's points: x, y, pressure each
    std::vector<EventPoint> vertices;
    int32_t vertexCount = 0;

    bool operator==(const ScaledRecord& o) const {
        if (vertexCount != o.vertexCount || vertices.size() != o.vertices.size()) return false;
        for (size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i].x != o.vertices[i].x || vertices[i].y != o.vertices[i].y) return false;
        return layer == o.layer && a == o.a && b == o.b && c == o.c && d == o.d &&
               red == o.red && green == o.green && blue == o.blue && points == o.points;
    }
};

bool CarriesScale(uint16_t code) {
    switch (code) {
        case evLine:
        case evOffsetLayer:
        case evClearRect:
        case evFillRect:
        case evClearPolygon:
        case evFillPolygon:
        case evNewPaper:
        case evResizePaper:
        case evResamplePaper:
            return true;
        default:
            return IsStrokeCode(code);
    }
}

// Reads the record of the code whose code has been read; size is its whole length.
ScaledRecord Read(EventStream& s, uint16_t code, size_t size, Brush& brush) {
    ScaledRecord r;
    switch (code) {
        case evLine:
            s.ReadLine(brush, r.a, r.b, r.c, r.d);
            break;
        case evOffsetLayer:
            s.ReadOffsetLayer(r.layer, r.a, r.b);
            break;
        case evClearRect:
            s.ReadClearRect(r.layer, r.a, r.b, r.c, r.d);
            break;
        case evFillRect:
            s.ReadFillRect(r.layer, r.a, r.b, r.c, r.d, r.red, r.green, r.blue);
            break;
        case evClearPolygon:
        case evFillPolygon: {
            const size_t head = code == evFillPolygon ? 8 : 5;
            r.vertices.resize(size > head ? (size - head) / 4 : 0);
            if (code == evFillPolygon)
                s.ReadFillPolygon(r.layer, r.red, r.green, r.blue, r.vertexCount, r.vertices.data());
            else
                s.ReadClearPolygon(r.layer, r.vertexCount, r.vertices.data());
            break;
        }
        case evNewPaper:
            s.ReadNewPaper(r.a, r.b);
            break;
        case evResizePaper:
            s.ReadResizePaper(r.a, r.b, r.c);
            break;
        case evResamplePaper:
            s.ReadResamplePaper(r.a, r.b);
            break;
        default: {  // a stroke: its first point, then the further ones
            brush.SetKind(static_cast<BrushKind>(code));
            float x, y, p;
            s.ReadStrokeStart(brush, x, y, p);
            r.points = {x, y, p};
            for (;;) {
                const EventStream::StrokeStep step = s.ReadStrokeStep(x, y, p);
                if (step == EventStream::StrokeStep::End || step == EventStream::StrokeStep::Wait)
                    break;
                r.points.insert(r.points.end(), {x, y, p});
                if (step == EventStream::StrokeStep::LastPoint) break;
            }
            break;
        }
    }
    return r;
}

void Write(EventStream& s, uint16_t code, const ScaledRecord& r, const Brush& brush) {
    switch (code) {
        case evLine:
            s.AddLine(brush, r.a, r.b, r.c, r.d);
            break;
        case evOffsetLayer:
            s.AddOffsetLayer(r.layer, r.a, r.b);
            break;
        case evClearRect:
            s.AddClearRect(r.layer, r.a, r.b, r.c, r.d);
            break;
        case evFillRect:
            s.AddFillRect(r.layer, r.a, r.b, r.c, r.d, r.red, r.green, r.blue);
            break;
        case evClearPolygon:
            s.AddClearPolygon(r.layer, r.vertices.data(), r.vertexCount);
            break;
        case evFillPolygon:
            s.AddFillPolygon(r.layer, r.red, r.green, r.blue, r.vertices.data(), r.vertexCount);
            break;
        case evNewPaper:
            s.AddNewPaper(r.a, r.b);
            break;
        case evResizePaper:
            s.AddResizePaper(r.a, r.b, r.c);
            break;
        case evResamplePaper:
            s.AddResamplePaper(r.a, r.b);
            break;
        default:
            s.AddStrokeStart(brush, r.points[0], r.points[1], r.points[2]);
            for (size_t i = 3; i + 2 < r.points.size(); i += 3)
                s.AddStrokePoint(r.points[i], r.points[i + 1], r.points[i + 2]);
            s.EndStroke();
            break;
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
        if (!CarriesScale(code)) {
            if (!target.WriteBuffer(start, static_cast<int32_t>(size))) return false;
            target.SkipRead(static_cast<int32_t>(size));
            source.SkipRead(static_cast<int32_t>(size));
            continue;
        }
        in.ReadCode();
        const ScaledRecord applied = Read(in, code, size, played);
        const int32_t before = target.WritePos();
        Write(out, code, applied, played);
        // Read back as a replay reads it: the same values, the brush in the same state.
        size_t written = 0;
        if (EventRecordSize(target.Memory() + before, static_cast<size_t>(target.WritePos() - before),
                            &written) != RecordState::Complete)
            return false;
        out.ReadCode();
        const ScaledRecord replay = Read(out, code, written, replayed);
        if (!(replay == applied) || !(BrushValues(replayed) == BrushValues(played))) return false;
    }
    return true;
}

}  // namespace brisolan
