// Stroke segments rebuilt by their rises against the whole segment rectangle: the
// coverage kinds rebuild and recompose only the pixels whose coverage rose, and
// Paper::SetWholeSegmentRebuild turns that off. Both ways must give the same layers,
// undo rings and composite (as it stands after every step, not recomposed).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "brushes/brush.h"
#include "document/paper.h"
#include "layers/layer_stack.h"
#include "paper_compare.h"
#include "records/event_stream.h"

namespace brisolan {
namespace {

struct StreamShape {
    const char* name;
    int32_t width, height;
    std::vector<int32_t> modes;    // one layer per mode, layer 0 first
    std::vector<BrushKind> kinds;  // the strokes cycle through these
    float brushWidth;
    bool pressureOpacity;
    int32_t margin;  // how far strokes wander beyond the paper edges
    int32_t extras;  // 1: fills, undo, opacity and visibility between strokes
    int32_t strokes;
    int32_t streams;  // streams applied step by step in turn (strokes open together)
};

uint32_t Next(uint32_t& r) {
    r ^= r << 13;
    r ^= r >> 17;
    r ^= r << 5;
    return r;
}

std::unique_ptr<EventStream> MakePaperStream(const StreamShape& s) {
    auto p = std::make_unique<EventStream>();
    p->Add(records::NewPaper{s.width, s.height});
    p->Add(records::LayerMode{0, s.modes[0]});
    for (size_t l = 1; l < s.modes.size(); ++l) p->Add(records::NewLayer{s.modes[l]});
    p->AddEndMark();
    return p;
}

std::unique_ptr<EventStream> MakeStrokeStream(const StreamShape& s, uint32_t seed) {
    auto p = std::make_unique<EventStream>();
    uint32_t r = seed;
    const int32_t layers = static_cast<int32_t>(s.modes.size());
    for (int32_t k = 0; k < s.strokes; ++k) {
        Brush brush;
        brush.SetKind(s.kinds[static_cast<size_t>(k) % s.kinds.size()]);
        brush.SetWidth(s.brushWidth * float(1 + k % 3) / 2.0f);
        brush.SetMinSize(k % 2 ? 30 : 0);
        brush.SetGamma(1.0f);
        brush.SetEffect(40);
        brush.SetEnvMix(30);
        brush.SetSpeed(40);
        brush.SetPressureSize(true);
        brush.SetPressureOpacity(s.pressureOpacity && k % 2 == 0);
        brush.SetSoftEdge(k % 3 == 1);
        brush.SetColor(Next(r) & 0xFFFFFF);
        // With several streams each keeps to its own layer, as peers do.
        const int32_t layer = int32_t((s.streams > 1 ? seed : Next(r)) % uint32_t(layers));
        brush.SetLayerIndex(layer);
        brush.QuantizeParameters();
        if (s.extras && k % 4 == 3) {
            p->Add(records::FillRect{layer, int32_t(Next(r) % uint32_t(s.width)) - 20,
                                     int32_t(Next(r) % uint32_t(s.height)) - 20, 70, 50,
                                     records::Rgb(40, 200, 90)});
            p->Add(
                records::LayerOpacity{int32_t(Next(r) % uint32_t(layers)), int32_t(Next(r) % 256)});
            p->Add(records::LayerVisible{int32_t(Next(r) % uint32_t(layers)), Next(r) % 4 != 0});
        }
        if (s.extras && k % 5 == 4) p->Add(records::Undo{int32_t(Next(r) % uint32_t(layers))});
        p->Add(records::SelectLayer{layer});
        // Strokes open together follow one another's path, so that they overlap.
        uint32_t path = s.streams > 1 ? 4242u + uint32_t(k) : Next(r);
        const int32_t spanX = s.width + 2 * s.margin, spanY = s.height + 2 * s.margin;
        float x = float(int32_t(Next(path) % uint32_t(spanX)) - s.margin);
        float y = float(int32_t(Next(path) % uint32_t(spanY)) - s.margin);
        float dx = 2.0f, dy = -1.0f;
        p->AddStrokeStart(brush, x, y, 0.5f);
        for (int32_t i = 0; i < 60; ++i) {
            dx += float(int32_t(Next(path) % 9) - 4) / 4.0f;
            dy += float(int32_t(Next(path) % 9) - 4) / 4.0f;
            if (dx * dx + dy * dy > 36.0f) dx *= 0.6f, dy *= 0.6f;
            x += dx;
            y += dy;
            p->AddStrokePoint(x, y, i == 59 ? 0.0f : float(100 + Next(r) % 924) / 1024.0f);
        }
        p->EndStroke();
    }
    p->AddEndMark();
    return p;
}

// Applies the streams of the shape to a paper one step each in turn, checking against
// the other paper's composite after every step when there is one.
void Play(const StreamShape& s, Paper& paper, bool whole, const Paper* other,
          std::vector<std::vector<uint32_t>>* composites) {
    paper.SetWholeSegmentRebuild(whole);
    Brush setupBrush;
    const std::unique_ptr<EventStream> setup = MakePaperStream(s);
    while (paper.ApplyEvent(*setup, setupBrush).goOn) {
    }
    paper.ComposeAll();
    // A working copy per stream, as a shared canvas has (here without sharing, so that
    // the strokes' own rule for others open at the same time is what is tested).
    paper.Layers()->Flow().SetSlotCount(s.streams);
    std::vector<std::unique_ptr<EventStream>> packets;
    std::vector<Brush> brushes(static_cast<size_t>(s.streams));
    for (int32_t i = 0; i < s.streams; ++i) packets.push_back(MakeStrokeStream(s, 977u * (i + 3)));
    std::vector<bool> done(packets.size(), false);
    size_t step = 0;
    for (size_t left = packets.size(); left > 0;) {
        for (size_t i = 0; i < packets.size(); ++i) {
            if (done[i]) continue;
            const ApplyResult result = paper.ApplyEvent(*packets[i], brushes[i]);
            if (!result.goOn) {
                done[i] = true;
                --left;
                continue;
            }
            if (result.repaint.area == RepaintArea::All) paper.ComposeAll();
            const Surface& c = paper.Composite();
            const size_t bytes = size_t(c.Width()) * 4;
            if (other == nullptr) {
                std::vector<uint32_t> copy(size_t(c.Width()) * size_t(c.Height()));
                for (int32_t y = 0; y < c.Height(); ++y)
                    std::memcpy(&copy[size_t(y) * size_t(c.Width())], c.Row(y), bytes);
                composites->push_back(std::move(copy));
            } else {
                ASSERT_LT(step, composites->size());
                const std::vector<uint32_t>& want = (*composites)[step];
                for (int32_t y = 0; y < c.Height(); ++y)
                    ASSERT_EQ(std::memcmp(&want[size_t(y) * size_t(c.Width())], c.Row(y), bytes), 0)
                        << "composite row " << y << " after step " << step;
            }
            ++step;
        }
    }
}

TEST(StrokeRebuild, RisesGiveWhatWholeRectanglesGive) {
    const std::vector<BrushKind> pens = {bkPen};
    const std::vector<BrushKind> all = {bkPen,        bkWatercolor, bkBlurNew,
                                        bkBlurFormer, bkEraser,     bkPen};
    const StreamShape shapes[] = {
        {"wide pen", 300, 200, {lmMultiply}, pens, 16.0f, false, 0, 0, 12, 1},
        {"thin pen with pressure opacity", 300, 200, {lmMultiply}, pens, 3.0f, true, 0, 0, 12, 1},
        {"every kind", 300, 200, {lmMultiply}, all, 12.0f, true, 0, 0, 12, 1},
        // 192 x 128 has a row and a column of tiles beyond the image.
        {"paper edges", 192, 128, {lmMultiply}, all, 14.0f, true, 40, 0, 18, 1},
        {"paper edges off the grid", 211, 137, {lmMultiply}, pens, 20.0f, false, 40, 0, 12, 1},
        {"layers of every mode, fills and undo",
         260,
         180,
         {lmMultiply, lmAdd, lmSubtract, lmAlpha, lmMultiply},
         all,
         12.0f,
         true,
         10,
         1,
         30,
         1},
        {"strokes open together",
         260,
         180,
         {lmMultiply, lmAdd, lmMultiply},
         all,
         12.0f,
         true,
         10,
         0,
         8,
         3},
    };
    for (const StreamShape& s : shapes) {
        SCOPED_TRACE(s.name);
        Paper whole, rises;
        std::vector<std::vector<uint32_t>> composites;
        Play(s, whole, true, nullptr, &composites);
        Play(s, rises, false, &whole, &composites);
        ExpectSamePaper(whole, rises);
    }
}

}  // namespace
}  // namespace brisolan
