// Streams from event files, layered image files and peers, applied to a paper: the code
// of two targets. event_apply plays streams on small papers, a thousand and more a
// second; event_apply_large plays only streams that ask for a larger paper (up to
// MaxPaperSide), a few a second, with larger budgets.
//
// The first input byte chooses the playback: bits 0-1 the scale (0.5, 1, 2, 5), bit 2 a
// shared canvas, bit 3 the network path (bytes fed in pieces without validation, one
// step after each piece until it waits), bit 4 the layer thumbnails and the preview
// (rendered on every change, as in the programs; off otherwise, which is much quicker);
// the rest is the stream.
//
// Invariants checked after every step: no crash or sanitizer report; the paper stays
// within 1..6399 and at most 24 layers; every step consumes bytes or waits for an
// incomplete record; a rectangle to repaint lies on the paper; outside a stroke no
// working copy stays pinned.
//
// Strokes and lines cost about their length times the brush width, wherever they lie
// (a dab off the paper is still placed): a stream whose complete records ask for more
// than the target's stroke budget is skipped, as one far beyond any drawing would only
// slow the run down.
//
// Which target plays a stream: its largest paper side (a paper record's, after
// scaling; sizes beyond MaxPaperSide are refused at once and count for neither). Up to
// kSmallPaperSide the small target plays it, above that the large one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/numeric.h"
#include "brushes/brush.h"
#include "document/paper.h"
#include "layers/layer_stack.h"
#include "records/event_stream.h"

namespace brisolan::event_apply {

inline constexpr int32_t kSmallPaperSide = 256;

// What one input may do. The work of a step is counted as the pixels it asks to repaint
// (the whole paper for a full repaint) plus kStepWork: strokes, fills and filters touch
// about what they repaint. Playback stops at either budget.
struct Limits {
    bool large = false;  // plays streams with a side above kSmallPaperSide, and only those
    int stepBudget = 0;
    int64_t workBudget = 0;
    double strokeBudget = 0;  // summed length x width of the strokes and lines
};
inline constexpr int64_t kStepWork = 64;

struct Budget {
    int steps = 0;
    int64_t work = 0;
};

inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "event_apply: %s\n", what);
        __builtin_trap();
    }
}

inline uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

inline int32_t Scaled(uint16_t v, float scale) {
    return TruncToInt(static_cast<float>(v) * scale);
}

// The largest paper side the stream's complete records ask for, up to MaxPaperSide
// (larger ones are refused at once); 0 when none.
inline int32_t LargestPaperSide(const uint8_t* p, size_t n, float scale) {
    size_t pos = 0, size = 0;
    int32_t largest = 0;
    while (pos < n && EventRecordSize(p + pos, n - pos, &size) == RecordState::Complete) {
        const uint16_t code = Word(p + pos);
        if (code == evNewPaper || code == evResizePaper || code == evResamplePaper) {
            for (const int32_t side :
                 {Scaled(Word(p + pos + 2), scale), Scaled(Word(p + pos + 4), scale)})
                if (side <= MaxPaperSide && side > largest) largest = side;
        }
        pos += size;
    }
    return largest;
}

// The summed length times brush width (at least 1) of the strokes and lines among the
// stream's complete records, after scaling.
inline double StrokeWork(const uint8_t* p, size_t n, float scale) {
    static EventStream walk;  // kept from input to input, emptied for each
    walk.Clear();
    walk.SetScale(scale);
    walk.Buffer().WriteBuffer(p, int32_t(n));
    ByteBuffer& m = walk.Buffer();
    Brush brush;
    double work = 0;
    size_t size = 0;
    while (EventRecordSize(m.ReadPointer(), size_t(m.Remaining()), &size) ==
           RecordState::Complete) {
        const int32_t start = m.ReadPos();
        const uint16_t code = walk.ReadCode();
        if (IsStrokeCode(code)) {
            float x, y, pressure;
            walk.ReadStrokeStart(brush, x, y, pressure);
            const double width = std::max(1.0, double(brush.width));
            while (walk.InReadStroke()) {
                const float x0 = x, y0 = y;
                walk.ReadStrokePoint(x, y, pressure);
                work += std::hypot(double(x) - x0, double(y) - y0) * width;
            }
        } else if (code == evLine) {
            const records::Line line = walk.Read<records::Line>();
            line.ApplyTo(brush);
            work += std::hypot(double(line.x1) - line.x0, double(line.y1) - line.y0) *
                    std::max(1.0, double(brush.width));
        }
        m.SkipRead(start + int32_t(size) - m.ReadPos());
    }
    return work;
}

inline void CheckPaper(Paper& paper, EventStream& packet) {
    if (!paper.HasLayers()) return;
    Check(paper.Width() >= 1 && paper.Width() <= MaxPaperSide, "paper width");
    Check(paper.Height() >= 1 && paper.Height() <= MaxPaperSide, "paper height");
    const LayerStack& s = *paper.Layers();
    Check(s.LastIndex() >= 0 && s.LastIndex() < MaxLayers, "layer count");
    Check(s.Width() == paper.Width() && s.Height() == paper.Height(), "stack size");
    if (!packet.InReadStroke()) Check(!s.IsStrokeOpen(), "working copy pinned after a stroke");
}

// One step; false when the playback ended or the budget is spent.
inline bool StepOnce(Paper& paper, EventStream& packet, Brush& brush, const Limits& limits,
                     Budget& spent, bool& waited) {
    const int32_t before = packet.Buffer().ReadPos();
    const bool inStroke = packet.InReadStroke();
    const ApplyResult step = paper.ApplyEvent(packet, brush);
    const bool go = step.goOn;
    if (go && step.repaint.area == RepaintArea::All) paper.ComposeAll();
    if (step.repaint.area == RepaintArea::Rect) {
        const PixelRect& r = step.repaint.rect;
        Check(r.W > 0 && r.H > 0 && r.X >= 0 && r.Y >= 0 && r.X + r.W <= paper.Width() &&
                  r.Y + r.H <= paper.Height(),
              "a repaint rectangle outside the paper");
    }
    waited = go && packet.Buffer().ReadPos() == before;
    if (waited) {
        // Only an incomplete record may be waited for.
        Check(!inStroke, "waited inside a stroke");
        const int32_t left = packet.Buffer().Remaining();
        size_t size = 0;
        Check(left < 2 || EventRecordSize(packet.Buffer().ReadPointer(), size_t(left), &size) ==
                              RecordState::Incomplete,
              "a step consumed nothing");
        Check(step.repaint.area == RepaintArea::None, "waiting asked for a repaint");
    }
    CheckPaper(paper, packet);
    spent.work += kStepWork;
    if (step.repaint.area == RepaintArea::Rect)
        spent.work += int64_t{step.repaint.rect.W} * step.repaint.rect.H;
    else if (step.repaint.area == RepaintArea::All && paper.HasLayers())
        spent.work += int64_t{paper.Width()} * paper.Height();
    return go && ++spent.steps < limits.stepBudget && spent.work < limits.workBudget;
}

inline int Play(const uint8_t* data, size_t size, const Limits& limits) {
    if (size < 1) return 0;
    static const float kScales[] = {0.5f, 1.0f, 2.0f, 5.0f};
    const float scale = kScales[data[0] & 3];
    const bool shared = data[0] & 4;
    const bool network = data[0] & 8;
    const uint8_t* stream = data + 1;
    const size_t n = size - 1;
    if ((LargestPaperSide(stream, n, scale) > kSmallPaperSide) != limits.large) return 0;
    if (StrokeWork(stream, n, scale) > limits.strokeBudget) return 0;

    Paper paper;
    paper.SetSharing({shared, 0});
    paper.SetPreviewOff(data[0] & 16 ? 0 : 1);
    static EventStream packet;  // its buffer is large: kept, emptied for each input
    packet.Clear();
    packet.SetScale(scale);
    Brush brush;
    Budget spent;
    bool waited = false;
    if (!network) {
        if (!packet.LoadFromMemory(stream, n)) return 0;
        while (StepOnce(paper, packet, brush, limits, spent, waited) && !waited) {
        }
        return 0;
    }
    // The network path: a shared canvas is sized before any member's bytes arrive.
    if (shared) paper.NewPaper("NONAME", 64, 48);
    size_t pos = 0;
    while (pos < n) {
        const size_t piece = 1 + stream[pos] % 64;
        const size_t take = piece < n - pos ? piece : n - pos;
        packet.Buffer().WriteBuffer(stream + pos, int32_t(take));
        pos += take;
        for (;;) {
            if (!StepOnce(paper, packet, brush, limits, spent, waited)) return 0;
            if (waited) break;
        }
    }
    return 0;
}

}  // namespace brisolan::event_apply
