// Streams from event files, layered image files and peers, applied to a paper. The
// first input byte chooses the playback: bits 0-1 the scale (0.5, 1, 2, 5), bit 2 a
// shared canvas, bit 3 the network path (bytes fed in pieces without validation, one
// step after each piece until it waits); the rest is the stream.
//
// Invariants checked after every step: no crash or sanitizer report; the paper stays
// within 1..6399 and at most 24 layers; every step consumes bytes or waits for an
// incomplete record; a rectangle to repaint lies on the paper; outside a stroke no
// working copy stays pinned.
//
// To keep each run short, streams whose paper records (after scaling) ask for a side
// between 257 and 6399 are skipped here; larger sizes, which the paper refuses, are
// played. The step budget bounds the rest.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "brush.h"
#include "event_stream.h"
#include "layer_stack.h"
#include "numeric.h"
#include "paper.h"

using namespace brisolan;

namespace {

constexpr int32_t kMaxFuzzSide = 256;
constexpr int kStepBudget = 3000;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "event_apply: %s\n", what);
        __builtin_trap();
    }
}

uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

int32_t Scaled(uint16_t v, float scale) {
    return TruncToInt(static_cast<float>(v) * scale);
}

bool Affordable(int32_t side) {
    return side <= kMaxFuzzSide || side > MaxPaperSide;
}

// False when a paper record of the stream asks for a size too costly for a fuzz run.
bool SizesAffordable(const uint8_t* p, size_t n, float scale) {
    size_t pos = 0, size = 0;
    while (pos < n && EventRecordSize(p + pos, n - pos, &size) == RecordState::Complete) {
        const uint16_t code = Word(p + pos);
        if (code == evNewPaper || code == evResizePaper || code == evResamplePaper) {
            if (!Affordable(Scaled(Word(p + pos + 2), scale)) ||
                !Affordable(Scaled(Word(p + pos + 4), scale)))
                return false;
        }
        pos += size;
    }
    return true;
}

void CheckPaper(Paper& paper, EventStream& packet) {
    if (!paper.HasLayers()) return;
    Check(paper.Width() >= 1 && paper.Width() <= MaxPaperSide, "paper width");
    Check(paper.Height() >= 1 && paper.Height() <= MaxPaperSide, "paper height");
    const LayerStack& s = *paper.Layers();
    Check(s.LastIndex() >= 0 && s.LastIndex() < MaxLayers, "layer count");
    Check(s.Width() == paper.Width() && s.Height() == paper.Height(), "stack size");
    if (!packet.InReadStroke()) Check(!s.IsStrokeOpen(), "working copy pinned after a stroke");
}

// One step; false when the playback ended or the budget is spent.
bool StepOnce(Paper& paper, EventStream& packet, Brush& brush, int& steps, bool& waited) {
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
    return go && ++steps < kStepBudget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const float kScales[] = {0.5f, 1.0f, 2.0f, 5.0f};
    const float scale = kScales[data[0] & 3];
    const bool shared = data[0] & 4;
    const bool network = data[0] & 8;
    const uint8_t* stream = data + 1;
    const size_t n = size - 1;
    if (!SizesAffordable(stream, n, scale)) return 0;

    Paper paper;
    paper.SetSharing({shared, 0});
    EventStream packet;
    packet.SetScale(scale);
    Brush brush;
    int steps = 0;
    bool waited = false;
    if (!network) {
        if (!packet.LoadFromMemory(stream, n)) return 0;
        while (StepOnce(paper, packet, brush, steps, waited) && !waited) {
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
            if (!StepOnce(paper, packet, brush, steps, waited)) return 0;
            if (waited) break;
        }
    }
    return 0;
}
