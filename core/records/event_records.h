// The kinds of event record, one type each: its code, its fields in the order they are
// stored, and what a shared canvas makes of it. This table is the one place that knows a
// record's layout. The stream writes and reads a record through its fields
// (EventStream::Add and Read), the length of every record (and so the validator, the
// exporter and the fast walk) comes from them, and the rescaling of a playback, the event
// application's dispatch and the fuzz targets' record mutator all work from the list of
// kinds (RecordKinds) and the per-code facts derived from it (FactsOf).
//
// A kind's fields are visited by Fields(record, visitor), which calls the visitor with a
// field type (how the field is stored) and the member that holds it. The stroke record is
// written and read point by point (EventStream's stroke protocol), but it is a kind here
// too, so that its length and its fields are known in the same place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "records/event_codes.h"

namespace brisolan {

class Brush;

// A polygon vertex as the polygon records carry it (s16 on the wire).
struct EventPoint {
    int32_t x;
    int32_t y;
    bool operator==(const EventPoint&) const = default;
};

namespace records {

// A colour of the R, G, B values' low 8 bits each, as a colour field stores them.
constexpr uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return (static_cast<uint32_t>(r) & 0xFF) << 16 | (static_cast<uint32_t>(g) & 0xFF) << 8 |
           (static_cast<uint32_t>(b) & 0xFF);
}

// ---- How a field is stored. A writer keeps the low 8 or 16 bits of an integer; a reader
// at a playback scale scales what is marked so, as Trunc(value × scale) in single precision.

struct Byte {};          // u8 as is: layer indices, modes, opacity, the anchor
struct Flag {};          // u8 written 1 or 0, read as true when 1
struct Color {};         // R, G, B bytes of a 0x00RRGGBB colour
struct Coord {};         // s16, scaled: coordinates, rectangle sizes, offsets
struct Side {};          // u16, scaled: paper sizes
struct Small {};         // s16 as is: the line's brush kind, a point's pressure × 1024
struct BrushField {};    // the 17-byte brush block (its Width scaled, untruncated)
struct Vertices {};      // u16 n, then n (Coord x, Coord y): the polygon's points
struct StrokePoints {};  // u16 N, then N (Coord x, Coord y, Small pressure)

constexpr size_t kBrushBlockSize = 17;
// A list's count is a u16.
constexpr size_t kMaxListItems = 65535;

// A brush as a record's brush block holds it: the target layer, the colour, the flags
// (bit 0 pressure to size, bit 1 pressure to opacity, bit 2 soft edge) and the six
// parameters, stored as Trunc(value × 256) in a u16 each.
struct BrushBlock {
    int32_t layer = 0;
    uint32_t color = 0;
    uint8_t flags = 0;
    float minSize = 0, width = 0, gamma = 0, effect = 0, envMix = 0, speed = 0;

    static BrushBlock Of(const Brush& brush);
    // Sets the brush's layer, colour, flags and six parameters through its setters, in
    // this order, so that their clamping applies; Gamma as recorded (SetRecordedGamma), so
    // that the block reads to the same brush whatever the brush held before.
    void ApplyTo(Brush& brush) const;
    bool operator==(const BrushBlock&) const = default;
};

// What a kind is to a shared canvas.
enum Traits : uint8_t {
    // Reshapes the layer stack or the paper: a shared canvas keeps its size and its
    // layers' places (each member owns layers by index), so there it is read and ignored.
    kSkippedWhenShared = 1,
    // Changes the pixels, undo ring, working copy or selection of the one layer whose
    // index is the record's third byte.
    kEditsLayer = 2,
};

// ---- The kinds, by the layouts they share.

// A record that is its code alone.
template <EventCode C, uint8_t T = 0>
struct CodeOnly {
    static constexpr EventCode kCode = C;
    static constexpr uint8_t kTraits = T;
    template <class R, class V>
    static constexpr void Fields(R&, V&) {}
    bool operator==(const CodeOnly&) const = default;
};

// A record of one layer index.
template <EventCode C, uint8_t T>
struct OfLayer {
    static constexpr EventCode kCode = C;
    static constexpr uint8_t kTraits = T;
    int32_t layer = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
    }
    bool operator==(const OfLayer&) const = default;
};

// A record of a paper's size.
template <EventCode C, uint8_t T>
struct OfPaperSize {
    static constexpr EventCode kCode = C;
    static constexpr uint8_t kTraits = T;
    int32_t width = 0, height = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Side{}, r.width);
        v(Side{}, r.height);
    }
    bool operator==(const OfPaperSize&) const = default;
};

// The further points of a stroke as the record stores them (its count is their number).
struct StrokePoint {
    int32_t x = 0, y = 0, pressure = 0;  // pressure × 1024
    bool operator==(const StrokePoint&) const = default;
};

// Codes 0..4, the brush kind the stroke was drawn with: the brush, the first point, then
// N further points.
struct Stroke {
    static constexpr EventCode kCode = evStroke;
    static constexpr EventCode kLastCode = evStrokeLast;
    static constexpr uint8_t kTraits = kEditsLayer;
    BrushBlock brush;
    int32_t x = 0, y = 0, pressure = 0;  // pressure × 1024
    std::vector<StrokePoint> points;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(BrushField{}, r.brush);
        v(Coord{}, r.x);
        v(Coord{}, r.y);
        v(Small{}, r.pressure);
        v(StrokePoints{}, r.points);
    }
    bool operator==(const Stroke&) const = default;
};

struct NewLayer {
    static constexpr EventCode kCode = evNewLayer;
    static constexpr uint8_t kTraits = kSkippedWhenShared;
    int32_t mode = 0;  // of the new top layer
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.mode);
    }
    bool operator==(const NewLayer&) const = default;
};
using DeleteLayer = OfLayer<evDeleteLayer, kSkippedWhenShared>;
using CombineVisible = CodeOnly<evCombineVisible, kSkippedWhenShared>;
using DuplicateLayer = OfLayer<evDuplicateLayer, kSkippedWhenShared>;
struct MoveLayer {
    static constexpr EventCode kCode = evMoveLayer;
    static constexpr uint8_t kTraits = kSkippedWhenShared;
    int32_t from = 0, to = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.from);
        v(Byte{}, r.to);
    }
    bool operator==(const MoveLayer&) const = default;
};
using MergeDown = OfLayer<evMergeDown, kSkippedWhenShared>;

using Undo = OfLayer<evUndo, kEditsLayer>;
using SelectLayer = OfLayer<evSelectLayer, kEditsLayer>;
struct LayerVisible {
    static constexpr EventCode kCode = evLayerVisible;
    static constexpr uint8_t kTraits = 0;
    int32_t layer = 0;
    bool visible = false;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Flag{}, r.visible);
    }
    bool operator==(const LayerVisible&) const = default;
};
struct LayerOpacity {
    static constexpr EventCode kCode = evLayerOpacity;
    static constexpr uint8_t kTraits = 0;
    int32_t layer = 0, opacity = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Byte{}, r.opacity);
    }
    bool operator==(const LayerOpacity&) const = default;
};
struct LayerMode {
    static constexpr EventCode kCode = evLayerMode;
    static constexpr uint8_t kTraits = 0;
    int32_t layer = 0, mode = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Byte{}, r.mode);
    }
    bool operator==(const LayerMode&) const = default;
};
using LayerSolo = OfLayer<evLayerSolo, kEditsLayer>;

using FlipLayerVertical = OfLayer<evFlipLayerVertical, kEditsLayer>;
using MirrorLayer = OfLayer<evMirrorLayer, kEditsLayer>;
using RotateLayer180 = OfLayer<evRotateLayer180, kEditsLayer>;
using NegativeLayer = OfLayer<evNegativeLayer, kEditsLayer>;
using ClearLayer = OfLayer<evClearLayer, kEditsLayer>;
struct FillLayer {
    static constexpr EventCode kCode = evFillLayer;
    static constexpr uint8_t kTraits = kEditsLayer;
    int32_t layer = 0;
    uint32_t color = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Color{}, r.color);
    }
    bool operator==(const FillLayer&) const = default;
};
struct OffsetLayer {
    static constexpr EventCode kCode = evOffsetLayer;
    static constexpr uint8_t kTraits = kEditsLayer;
    int32_t layer = 0, dx = 0, dy = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Coord{}, r.dx);
        v(Coord{}, r.dy);
    }
    bool operator==(const OffsetLayer&) const = default;
};
struct ClearRect {
    static constexpr EventCode kCode = evClearRect;
    static constexpr uint8_t kTraits = kEditsLayer;
    int32_t layer = 0, x = 0, y = 0, width = 0, height = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Coord{}, r.x);
        v(Coord{}, r.y);
        v(Coord{}, r.width);
        v(Coord{}, r.height);
    }
    bool operator==(const ClearRect&) const = default;
};
struct FillRect {
    static constexpr EventCode kCode = evFillRect;
    static constexpr uint8_t kTraits = kEditsLayer;
    int32_t layer = 0, x = 0, y = 0, width = 0, height = 0;
    uint32_t color = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Coord{}, r.x);
        v(Coord{}, r.y);
        v(Coord{}, r.width);
        v(Coord{}, r.height);
        v(Color{}, r.color);
    }
    bool operator==(const FillRect&) const = default;
};
// A polygon record of more than kMaxPolygonPoints vertices is not written.
struct ClearPolygon {
    static constexpr EventCode kCode = evClearPolygon;
    static constexpr uint8_t kTraits = kEditsLayer;
    int32_t layer = 0;
    std::vector<EventPoint> vertices;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Vertices{}, r.vertices);
    }
    bool operator==(const ClearPolygon&) const = default;
};
struct FillPolygon {
    static constexpr EventCode kCode = evFillPolygon;
    static constexpr uint8_t kTraits = kEditsLayer;
    int32_t layer = 0;
    uint32_t color = 0;
    std::vector<EventPoint> vertices;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Byte{}, r.layer);
        v(Color{}, r.color);
        v(Vertices{}, r.vertices);
    }
    bool operator==(const FillPolygon&) const = default;
};
// A straight stroke: the brush, its kind (1..4 as such, every other kind as 0) and the two
// end points.
struct Line {
    static constexpr EventCode kCode = evLine;
    static constexpr uint8_t kTraits = kEditsLayer;
    BrushBlock brush;
    int32_t kind = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    static Line Of(const Brush& brush, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // The brush block, then the kind: 0..4 as such, any other value as the pen, so that the
    // record draws the same whatever kind the brush was left with (a brush replays one
    // member's records on a shared canvas, and every member's in a playback).
    void ApplyTo(Brush& brush) const;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(BrushField{}, r.brush);
        v(Small{}, r.kind);
        v(Coord{}, r.x0);
        v(Coord{}, r.y0);
        v(Coord{}, r.x1);
        v(Coord{}, r.y1);
    }
    bool operator==(const Line&) const = default;
};

using NewPaper = OfPaperSize<evNewPaper, kSkippedWhenShared>;
struct PaperColor {
    static constexpr EventCode kCode = evPaperColor;
    static constexpr uint8_t kTraits = kSkippedWhenShared;
    uint32_t color = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Color{}, r.color);
    }
    bool operator==(const PaperColor&) const = default;
};
struct ResizePaper {
    static constexpr EventCode kCode = evResizePaper;
    static constexpr uint8_t kTraits = kSkippedWhenShared;
    int32_t width = 0, height = 0, anchor = 0;
    template <class R, class V>
    static constexpr void Fields(R& r, V& v) {
        v(Side{}, r.width);
        v(Side{}, r.height);
        v(Byte{}, r.anchor);
    }
    bool operator==(const ResizePaper&) const = default;
};
using ResamplePaper = OfPaperSize<evResamplePaper, kSkippedWhenShared>;
using RotatePaperRight = CodeOnly<evRotatePaperRight, kSkippedWhenShared>;
using RotatePaperLeft = CodeOnly<evRotatePaperLeft, kSkippedWhenShared>;
using ClearAllUndo = CodeOnly<evClearAllUndo, kSkippedWhenShared>;
using ClearLayerUndo = OfLayer<evClearLayerUndo, kEditsLayer>;
// Laid out as NewPaper; files may hold it, nothing writes or applies it. A shared canvas
// does not skip it: it ends a member's replay (EndsMemberStream).
using NewPaperAlt = OfPaperSize<evNewPaperAlt, 0>;

using FlipPaperVertical = CodeOnly<evFlipPaperVertical, kSkippedWhenShared>;
using MirrorPaper = CodeOnly<evMirrorPaper, kSkippedWhenShared>;
using RotatePaper180 = CodeOnly<evRotatePaper180, kSkippedWhenShared>;
using NegativePaper = CodeOnly<evNegativePaper, kSkippedWhenShared>;

using End = CodeOnly<evEnd>;

template <class... K>
struct KindList {};

// Every kind of record; a code that none of them has is unknown.
using RecordKinds =
    KindList<Stroke, NewLayer, DeleteLayer, CombineVisible, DuplicateLayer, MoveLayer, MergeDown,
             Undo, SelectLayer, LayerVisible, LayerOpacity, LayerMode, LayerSolo, FlipLayerVertical,
             MirrorLayer, RotateLayer180, NegativeLayer, ClearLayer, FillLayer, OffsetLayer,
             ClearRect, FillRect, ClearPolygon, FillPolygon, Line, NewPaper, PaperColor,
             ResizePaper, ResamplePaper, RotatePaperRight, RotatePaperLeft, ClearAllUndo,
             ClearLayerUndo, NewPaperAlt, FlipPaperVertical, MirrorPaper, RotatePaper180,
             NegativePaper, End>;

// ---- What follows from the fields.

// The codes a kind covers: one, or the stroke's 0..4.
template <class K>
constexpr uint16_t LastCodeOf() {
    if constexpr (requires { K::kLastCode; })
        return K::kLastCode;
    else
        return K::kCode;
}

// How long a record of a kind is: head bytes, then, when unit is not 0, the u16 count at
// countAt and that many items of unit bytes (head counts the count's own two bytes).
struct LengthRule {
    uint8_t head = 0;
    uint8_t countAt = 0;
    uint8_t unit = 0;
    constexpr bool Fixed() const { return unit == 0; }
};

// Adds up the stored sizes of a kind's fields, the code's two bytes included; a list's
// count ends the fixed head.
struct FieldSizer {
    size_t head = 2, unit = 0;
    constexpr void operator()(Byte, const int32_t&) { head += 1; }
    constexpr void operator()(Flag, const bool&) { head += 1; }
    constexpr void operator()(Color, const uint32_t&) { head += 3; }
    constexpr void operator()(Coord, const int32_t&) { head += 2; }
    constexpr void operator()(Side, const int32_t&) { head += 2; }
    constexpr void operator()(Small, const int32_t&) { head += 2; }
    constexpr void operator()(BrushField, const BrushBlock&) { head += kBrushBlockSize; }
    constexpr void operator()(Vertices, const std::vector<EventPoint>&) { List(4); }
    constexpr void operator()(StrokePoints, const std::vector<StrokePoint>&) { List(6); }
    constexpr void List(size_t itemSize) {
        unit = itemSize;
        head += 2;
    }
};

template <class K>
constexpr LengthRule LengthRuleOf() {
    FieldSizer sizer;
    const K record{};
    K::Fields(record, sizer);
    LengthRule rule;
    rule.head = static_cast<uint8_t>(sizer.head);
    rule.unit = static_cast<uint8_t>(sizer.unit);
    rule.countAt = static_cast<uint8_t>(sizer.unit ? sizer.head - 2 : 0);
    return rule;
}

// Whether a playback's scale reaches a record of a kind: it has coordinates, sizes or a
// brush (whose Width is scaled).
struct ScaleFinder {
    bool scaled = false;
    template <class T>
    constexpr void operator()(Byte, const T&) {}
    template <class T>
    constexpr void operator()(Flag, const T&) {}
    template <class T>
    constexpr void operator()(Color, const T&) {}
    template <class T>
    constexpr void operator()(Small, const T&) {}
    template <class F, class T>
    constexpr void operator()(F, const T&) {
        scaled = true;
    }
};
template <class K>
constexpr bool CarriesScale() {
    ScaleFinder finder;
    const K record{};
    K::Fields(record, finder);
    return finder.scaled;
}

// What the table says of one code, in four bytes that the length routine reads at once: its
// length rule and its traits. An unknown code has none (no head).
struct CodeFacts {
    LengthRule length;
    uint8_t traits = 0;
    constexpr bool Known() const { return length.head != 0; }
};

// Every code but evEnd's lies below this.
constexpr uint16_t kCodeSpan = 0x0300;

template <class... K>
constexpr std::array<CodeFacts, kCodeSpan> MakeCodeFacts(KindList<K...>) {
    std::array<CodeFacts, kCodeSpan> facts{};
    const auto add = [&facts](uint16_t first, uint16_t last, uint8_t traits, LengthRule rule) {
        if (first == evEnd) return;
        for (uint32_t code = first; code <= last; ++code) facts[code] = {rule, traits};
    };
    (add(K::kCode, LastCodeOf<K>(), K::kTraits, LengthRuleOf<K>()), ...);
    return facts;
}

inline constexpr std::array<CodeFacts, kCodeSpan> kCodeFacts = MakeCodeFacts(RecordKinds{});

constexpr CodeFacts FactsOf(uint16_t code) {
    if (code < kCodeSpan) return kCodeFacts[code];
    if (code == evEnd) return {LengthRuleOf<End>(), End::kTraits};
    return {};
}

// The stored size of a record of a fixed layout, 0 for an unknown code and for the
// stroke and polygon records, whose length follows from their count.
constexpr size_t FixedSizeOf(uint16_t code) {
    const CodeFacts facts = FactsOf(code);
    return facts.length.Fixed() ? facts.length.head : 0;
}

// Calls fn(std::type_identity<K>{}) with the kind K of a code; false, calling nothing, for
// an unknown code. One indexed call, as a switch over the codes would make.
template <class F>
using KindCall = void (*)(F&);

template <class F, class... K>
constexpr std::array<KindCall<F>, kCodeSpan> MakeKindCalls(KindList<K...>) {
    std::array<KindCall<F>, kCodeSpan> calls{};
    const auto add = [&calls](uint16_t first, uint16_t last, KindCall<F> call) {
        if (first == evEnd) return;
        for (uint32_t code = first; code <= last; ++code) calls[code] = call;
    };
    (add(K::kCode, LastCodeOf<K>(), [](F& fn) { fn(std::type_identity<K>{}); }), ...);
    return calls;
}

template <class F>
bool VisitKind(uint16_t code, F&& fn) {
    using Fn = std::remove_reference_t<F>;
    static constexpr std::array<KindCall<Fn>, kCodeSpan> kCalls = MakeKindCalls<Fn>(RecordKinds{});
    if (code < kCodeSpan) {
        if (!kCalls[code]) return false;
        kCalls[code](fn);
        return true;
    }
    if (code != evEnd) return false;
    fn(std::type_identity<End>{});
    return true;
}

// Calls fn(std::type_identity<K>{}) for every kind, in the order of RecordKinds.
template <class F, class... K>
void ForEachKind(F&& fn, KindList<K...>) {
    (fn(std::type_identity<K>{}), ...);
}
template <class F>
void ForEachKind(F&& fn) {
    ForEachKind(fn, RecordKinds{});
}

}  // namespace records
}  // namespace brisolan
