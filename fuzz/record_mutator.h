// A structure-aware mutator for inputs that hold an event record stream (after a few
// bytes of their own, the prefix): it inserts, deletes, swaps, copies and rewrites
// whole records with valid lengths, so that a run keeps making streams the event
// application plays to their end, instead of streams cut at the first mutated byte.
// One input in four still gets libFuzzer's byte mutations, which make the cut records,
// unknown codes and wrong counts the readers must also take.
//
// Records are laid out, and their lengths and point counts found, by the table of record
// kinds (records/event_records.h): the mutator only chooses values, one function per kind.
// New and rewritten records draw their values from ranges a target chooses (Shape):
// papers of the target's sizes, few layers, coordinates on and around the paper,
// strokes and polygons of a few points, narrow brushes mostly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/byte_buffer.h"
#include "records/event_stream.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace brisolan::record_mutator {

struct Shape {
    size_t prefix = 0;         // input bytes before the stream, mutated as bytes
    int32_t minPaperSide = 1;  // sides of new paper records
    int32_t maxPaperSide = 64;
    int32_t layers = 4;     // layer bytes mostly below this
    bool keepFirst = true;  // the first record (the paper) stays first
};

class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // lo..hi, both included.
    int32_t Range(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
    bool OneIn(uint32_t n) { return Next() % n == 0; }

private:
    uint32_t s_;
};

// Where each whole record lies; what follows the last one (a cut record, or nothing)
// is the tail.
struct Records {
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> tail;
};

inline Records Split(const uint8_t* p, size_t n) {
    Records out;
    size_t pos = 0, size = 0;
    while (pos + 2 <= n && EventRecordSize(p + pos, n - pos, &size) != RecordState::Incomplete) {
        out.records.emplace_back(p + pos, p + pos + size);
        pos += size;
    }
    out.tail.assign(p + pos, p + n);
    return out;
}

inline size_t Join(const Records& r, uint8_t* out, size_t maxSize) {
    size_t n = 0;
    for (const auto& record : r.records) {
        if (n + record.size() > maxSize) return n;
        std::memcpy(out + n, record.data(), record.size());
        n += record.size();
    }
    const size_t tail = std::min(r.tail.size(), maxSize - n);
    if (tail) std::memcpy(out + n, r.tail.data(), tail);
    return n + tail;
}

inline void Put16(std::vector<uint8_t>& r, size_t at, int32_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline int32_t Get16(const std::vector<uint8_t>& r, size_t at) {
    return static_cast<int16_t>(r[at] | r[at + 1] << 8);
}

// Every record code of the table of record kinds, and strokes, lines and undo once more:
// they are what drawings are mostly made of.
inline uint16_t PickCode(Rng& rng) {
    static const std::vector<uint16_t> kCodes = [] {
        std::vector<uint16_t> codes;
        records::ForEachKind([&codes]<class K>(std::type_identity<K>) {
            for (uint32_t code = K::kCode; code <= records::LastCodeOf<K>(); ++code)
                codes.push_back(static_cast<uint16_t>(code));
        });
        for (uint16_t code = evStroke; code <= evStrokeLast; ++code) codes.push_back(code);
        codes.push_back(evLine);
        codes.push_back(evUndo);
        return codes;
    }();
    return kCodes[rng.Next() % kCodes.size()];
}

// Where the point count of a stroke or polygon record lies; 0 for any other record.
inline size_t CountOffset(uint16_t code) {
    const records::CodeFacts facts = records::FactsOf(code);
    return !facts.length.Fixed() ? facts.length.countAt : 0;
}

class Maker {
public:
    Maker(Rng& rng, const Shape& shape) : rng_(rng), shape_(shape) {}

    int32_t Layer() {
        if (rng_.OneIn(16)) return rng_.Range(0, 255);
        return rng_.Range(0, std::max(shape_.layers - 1, 0));
    }
    int32_t Side() { return rng_.Range(shape_.minPaperSide, shape_.maxPaperSide); }
    // A coordinate on the paper, or a little off it, now and then anywhere.
    int32_t Coord() {
        if (rng_.OneIn(32)) return static_cast<int16_t>(rng_.Next());
        return rng_.Range(-8, shape_.maxPaperSide + 8);
    }
    int32_t Near(int32_t v) { return std::clamp(v + rng_.Range(-12, 12), -32768, 32767); }
    // Brush parameters in 1/256 within their ranges; narrow brushes mostly.
    void BrushValues(records::BrushBlock& b) {
        b.layer = Layer();
        b.color = Color();
        b.flags = static_cast<uint8_t>(rng_.OneIn(8) ? rng_.Next() : rng_.Next() % 8);
        const int32_t width = rng_.OneIn(8) ? rng_.Range(0, 200 * 256) : rng_.Range(0, 12 * 256);
        b.minSize = Param(rng_.Range(0, 100 * 256));
        b.width = Param(width);
        b.gamma = Param(rng_.Range(0, 6 * 256));
        b.effect = Param(rng_.Range(0, 100 * 256));
        b.envMix = Param(rng_.Range(0, 100 * 256));
        b.speed = Param(rng_.Range(0, 100 * 256));
    }
    int32_t Count() { return rng_.OneIn(16) ? rng_.Range(0, 64) : rng_.Range(0, 6); }

    // A record of the code with new values in every field, laid out by the table of record
    // kinds; strokes and polygons get a new count of points.
    std::vector<uint8_t> Make(uint16_t code) {
        ByteBuffer out(64);
        out.WriteWord(code);
        records::VisitKind(code, [&]<class K>(std::type_identity<K>) {
            K record;
            Values(record);
            records::FieldWriter writer(out);
            K::Fields(record, writer);
        });
        return std::vector<uint8_t>(out.Memory(), out.Memory() + out.WritePos());
    }

    // New values for every field of a record, its code and layout kept.
    void Fill(std::vector<uint8_t>& r) { r = Make(uint16_t(r[0] | r[1] << 8)); }

private:
    // A parameter stored as value × 256, so that it is written back as the value drawn.
    static float Param(int32_t stored) { return stored / 256.0f; }
    uint32_t Color() {
        static const uint8_t kLevels[] = {0, 0x40, 0x80, 0xFF};
        uint32_t c = 0;
        for (int i = 0; i < 3; ++i)
            c = c << 8 | (rng_.OneIn(2) ? kLevels[rng_.Next() % 4] : uint8_t(rng_.Next()));
        return c;
    }
    int32_t SmallOffset() { return rng_.OneIn(4) ? Coord() : rng_.Range(-16, 16); }
    int32_t RectSide() { return rng_.OneIn(8) ? Coord() : rng_.Range(0, shape_.maxPaperSide); }
    // A value of a few choices mostly, now and then any byte.
    int32_t Choice(uint32_t choices) {
        return static_cast<uint8_t>(rng_.OneIn(8) ? rng_.Next() : rng_.Next() % choices);
    }

    void Values(records::Stroke& r) {
        BrushValues(r.brush);
        r.x = Coord();
        r.y = Coord();
        r.pressure = rng_.Range(0, 1024);
        int32_t x = r.x, y = r.y;
        r.points.resize(size_t(Count()));
        for (size_t i = 0; i < r.points.size(); ++i) {
            x = Near(x);
            y = Near(y);
            const bool last = i + 1 == r.points.size();
            r.points[i] = {x, y, last && rng_.OneIn(2) ? 0 : rng_.Range(0, 1024)};
        }
    }
    void Vertices(std::vector<EventPoint>& v) {
        v.resize(size_t(Count()));
        int32_t x = Coord(), y = Coord();
        for (EventPoint& p : v) {
            p = {x, y};
            x = rng_.OneIn(2) ? Coord() : Near(x);
            y = rng_.OneIn(2) ? Coord() : Near(y);
        }
    }
    void Values(records::ClearPolygon& r) {
        r.layer = Layer();
        Vertices(r.vertices);
    }
    void Values(records::FillPolygon& r) {
        r.layer = Layer();
        r.color = Color();
        Vertices(r.vertices);
    }
    void Values(records::Line& r) {
        BrushValues(r.brush);
        r.kind = rng_.OneIn(8) ? rng_.Range(-2, 8) : rng_.Range(0, 4);
        r.x0 = Coord();
        r.y0 = Coord();
        r.x1 = Coord();
        r.y1 = Coord();
    }
    void Values(records::NewLayer& r) { r.mode = Choice(4); }
    void Values(records::MoveLayer& r) {
        r.from = Layer();
        r.to = Layer();
    }
    void Values(records::LayerVisible& r) {
        r.layer = Layer();
        r.visible = rng_.OneIn(2);
    }
    void Values(records::LayerMode& r) {
        r.layer = Layer();
        r.mode = Choice(4);
    }
    void Values(records::LayerOpacity& r) {
        r.layer = Layer();
        r.opacity = static_cast<uint8_t>(rng_.Next());
    }
    void Values(records::FillLayer& r) {
        r.layer = Layer();
        r.color = Color();
    }
    void Values(records::OffsetLayer& r) {
        r.layer = Layer();
        r.dx = SmallOffset();
        r.dy = SmallOffset();
    }
    void Values(records::ClearRect& r) {
        r.layer = Layer();
        r.x = Coord();
        r.y = Coord();
        r.width = RectSide();
        r.height = RectSide();
    }
    void Values(records::FillRect& r) {
        r.layer = Layer();
        r.x = Coord();
        r.y = Coord();
        r.width = RectSide();
        r.height = RectSide();
        r.color = Color();
    }
    template <EventCode C, uint8_t T>
    void Values(records::OfPaperSize<C, T>& r) {
        r.width = Side();
        r.height = Side();
    }
    void Values(records::ResizePaper& r) {
        r.width = Side();
        r.height = Side();
        r.anchor = rng_.Range(0, 9);
    }
    void Values(records::PaperColor& r) { r.color = Color(); }
    template <EventCode C, uint8_t T>
    void Values(records::OfLayer<C, T>& r) {
        r.layer = Layer();
    }
    template <EventCode C, uint8_t T>
    void Values(records::CodeOnly<C, T>&) {}

    Rng& rng_;
    const Shape& shape_;
};

// A few bytes of a record changed in place, its code and point count kept (a count
// that asks for more points than follow makes a cut stream, which byte mutations make).
inline void Tweak(std::vector<uint8_t>& r, Rng& rng) {
    if (r.size() <= 2) return;
    const uint16_t code = uint16_t(r[0] | r[1] << 8);
    const size_t countAt = CountOffset(code);
    for (int k = rng.Range(1, 3); k > 0; --k) {
        const size_t at = 2 + rng.Next() % (r.size() - 2);
        if (countAt && (at == countAt || at == countAt + 1)) continue;
        switch (rng.Next() % 3) {
            case 0:
                r[at] = static_cast<uint8_t>(rng.Next());
                break;
            case 1:
                r[at] ^= static_cast<uint8_t>(1u << (rng.Next() % 8));
                break;
            default: {  // a 16-bit field nudged, or set to a value at some limit
                static const int32_t kValues[] = {0,    1,    -1,   255,   256,
                                                  1024, 6399, 6400, 32767, -32768};
                if (at + 1 >= r.size() || (countAt && at + 1 == countAt)) break;
                Put16(r, at,
                      rng.OneIn(2) ? Get16(r, at) + rng.Range(-4, 4) : kValues[rng.Next() % 10]);
                break;
            }
        }
    }
}

// Mutates data (size bytes, room for maxSize) in place; returns the new size.
inline size_t Mutate(uint8_t* data, size_t size, size_t maxSize, unsigned seed,
                     const Shape& shape) {
    Rng rng(seed);
    if (size < shape.prefix || maxSize <= shape.prefix || rng.OneIn(4))
        return LLVMFuzzerMutate(data, size, maxSize);
    if (shape.prefix && rng.OneIn(16)) {  // the prefix: how the stream is played
        data[rng.Next() % shape.prefix] ^= static_cast<uint8_t>(1u << (rng.Next() % 8));
        return size;
    }
    Records r = Split(data + shape.prefix, size - shape.prefix);
    auto& rs = r.records;
    // The first record the others may move around: with keepFirst, the paper stays first.
    const size_t first = shape.keepFirst && !rs.empty() ? 1 : 0;
    // New records go before the end record mostly: what follows it is never played.
    size_t end = first;
    while (end < rs.size() && !(rs[end].size() == 2 && rs[end][0] == 0xFF && rs[end][1] == 0xFF))
        ++end;
    auto where = [&] {
        const size_t limit = rng.OneIn(8) ? rs.size() : end;
        return rs.begin() + long(first + rng.Next() % (limit - first + 1));
    };
    Maker make(rng, shape);
    switch (rng.Next() % 8) {
        case 0:
        case 1:  // a new record
            rs.insert(where(), make.Make(PickCode(rng)));
            break;
        case 2:  // a copy of a record elsewhere
            if (rs.size() > first) {
                const auto copy = rs[first + rng.Next() % (rs.size() - first)];
                rs.insert(where(), copy);
            }
            break;
        case 3:  // one or a few records fewer
            if (rs.size() > first) {
                const size_t at = first + rng.Next() % (rs.size() - first);
                const size_t n =
                    std::min<size_t>(rng.OneIn(4) ? rng.Range(2, 8) : 1, rs.size() - at);
                rs.erase(rs.begin() + long(at), rs.begin() + long(at + n));
            }
            break;
        case 4:  // two swapped
            if (rs.size() > first + 1) {
                const size_t a = first + rng.Next() % (rs.size() - first);
                const size_t b = first + rng.Next() % (rs.size() - first);
                std::swap(rs[a], rs[b]);
            }
            break;
        case 5:  // new values for one record
            if (!rs.empty()) make.Fill(rs[rng.Next() % rs.size()]);
            break;
        case 6:  // a few bytes of one
            if (!rs.empty()) Tweak(rs[rng.Next() % rs.size()], rng);
            break;
        default:  // the tail dropped, or the stream ended early or at once
            if (!r.tail.empty() && rng.OneIn(2)) {
                r.tail.clear();
            } else if (rs.size() > first) {
                rs.resize(first + rng.Next() % (rs.size() - first));
                if (rng.OneIn(2)) rs.push_back({0xFF, 0xFF});
            }
            break;
    }
    const size_t n = Join(r, data + shape.prefix, maxSize - shape.prefix);
    return shape.prefix + n;
}

// Records of one input followed by records of the other, cut at record boundaries.
inline size_t CrossOver(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize,
                        uint8_t* out, size_t maxOut, unsigned seed, const Shape& shape) {
    Rng rng(seed);
    if (aSize < shape.prefix || bSize < shape.prefix || maxOut < shape.prefix) return 0;
    Records ra = Split(a + shape.prefix, aSize - shape.prefix);
    const Records rb = Split(b + shape.prefix, bSize - shape.prefix);
    const size_t keep = ra.records.empty() ? 0 : 1 + rng.Next() % ra.records.size();
    ra.records.resize(keep);
    if (!rb.records.empty()) {
        const size_t from = rng.Next() % rb.records.size();
        const size_t to = from + 1 + rng.Next() % (rb.records.size() - from);
        ra.records.insert(ra.records.end(), rb.records.begin() + long(from),
                          rb.records.begin() + long(to));
    }
    ra.tail = rb.tail;
    std::memcpy(out, a, shape.prefix);
    return shape.prefix + Join(ra, out + shape.prefix, maxOut - shape.prefix);
}

}  // namespace brisolan::record_mutator

// The mutator and cross-over entry points of a target whose input is a stream of the
// given shape.
#define BRISOLAN_RECORD_MUTATOR(shape)                                                            \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,         \
                                              unsigned seed) {                                    \
        return ::brisolan::record_mutator::Mutate(data, size, maxSize, seed, shape);              \
    }                                                                                             \
    extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* a, size_t aSize, const uint8_t* b, \
                                                size_t bSize, uint8_t* out, size_t maxOut,        \
                                                unsigned seed) {                                  \
        return ::brisolan::record_mutator::CrossOver(a, aSize, b, bSize, out, maxOut, seed,       \
                                                     shape);                                      \
    }
