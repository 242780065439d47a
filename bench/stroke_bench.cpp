// Strokes as the pen draws them: a 2000-point spiral with a pressure ramp, for each
// brush kind at Width 1.5, 16, 50 and 200, on a 2000 x 2000 paper of 24 visible,
// half-painted layers. Each segment is drawn, its working copy rebuilt and its
// rectangle recomposed over all 24 layers, as Paper::ContinueStroke does for every
// tablet point (no window is painted).
//
// Reported per stroke: the time (the benchmark's own), dabs drawn, and the worst single
// segment and the 99th percentile in milliseconds, each segment timed as the fastest of
// five runs. Targets: the worst segment under 4 ms at Width 50 and under
// 16 ms at Width 200 for every kind (the tick is 20 ms; tablets send about 100 points a
// second).
//
// BM_ComposeAll: the whole composite of 24 half-painted 5000 x 5000 layers. Target:
// under 400 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "brushes/brush.h"
#include "document/paper.h"
#include "layers/layer_stack.h"

namespace brisolan {
namespace {

constexpr int32_t kSide = 2000;
constexpr int32_t kStrokeLayer = 12;

// 24 visible layers, each painted over half the paper (alternately the left, top,
// right and bottom half), mostly multiply with a few add and subtract layers.
void PaintLayers(Paper& paper, int32_t side) {
    LayerStack& layers = *paper.Layers();
    for (int32_t i = 0; i < MaxLayers; ++i) {
        if (i > 0) layers.AddLayer(i % 7 == 3 ? lmAdd : (i % 11 == 5 ? lmSubtract : lmMultiply));
        const int32_t h = side / 2;
        const uint32_t color = 0x808080u ^ (0x0A1B2Cu * (i + 1) & 0x3F3F3F);
        switch (i % 4) {
            case 0:
                layers.FillLayerRect(i, 0, 0, h, side, color);
                break;
            case 1:
                layers.FillLayerRect(i, 0, 0, side, h, color);
                break;
            case 2:
                layers.FillLayerRect(i, h, 0, side - h, side, color);
                break;
            default:
                layers.FillLayerRect(i, 0, h, side, side - h, color);
                break;
        }
    }
    layers.SetCurrent(kStrokeLayer);
}

Paper& StrokePaper() {
    static std::unique_ptr<Paper> paper = [] {
        auto p = std::make_unique<Paper>();
        p->NewPaper("bench", kSide, kSide);
        PaintLayers(*p, kSide);
        p->ComposeAll();
        // As the preview window sizes it (its client area, the paper's proportions).
        p->PreviewImage().SetSize(200, 200);
        p->UpdatePreviewAll();
        return p;
    }();
    return *paper;
}

struct Point {
    float x, y, p;
};

// Six turns from radius 20 to 820 around the paper's centre, pressure from 0.05 to 1.
const std::vector<Point>& Spiral() {
    static const std::vector<Point> points = [] {
        std::vector<Point> pts;
        const int32_t n = 2000;
        for (int32_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / (n - 1);
            const double r = 20.0 + 800.0 * t, a = t * 6.0 * 2.0 * 3.14159265358979;
            pts.push_back({static_cast<float>(kSide / 2 + r * std::cos(a)),
                           static_cast<float>(kSide / 2 + r * std::sin(a)),
                           static_cast<float>(0.05 + 0.95 * t)});
        }
        return pts;
    }();
    return points;
}

void PrepareBrush(Brush& b, BrushKind kind, float width) {
    b.SetKind(kind);
    b.SetLayerIndex(kStrokeLayer);
    b.SetColor(0x203040);
    b.SetGamma(1);
    b.SetWidth(width);
    switch (kind) {
        case bkPen:
            b.SetMinSize(75), b.SetPressureSize(true), b.SetPressureOpacity(true);
            break;
        case bkWatercolor:
            b.SetEffect(65), b.SetEnvMix(40), b.SetSpeed(30), b.SetPressureSize(true),
                b.SetPressureOpacity(true);
            break;
        case bkBlurFormer:
            b.SetEffect(5);
            break;
        case bkEraser:
            b.SetPressureOpacity(true), b.SetSoftEdge(true);
            break;
        case bkBlurNew:
            break;
    }
}

// Each segment's time is the fastest of the runs (a host stall in one run is not our
// cost); reported are the worst of those and their 99th percentile.
void BM_Stroke(benchmark::State& state, BrushKind kind, float width) {
    Paper& paper = StrokePaper();
    const std::vector<Point>& pts = Spiral();
    Brush brush;
    PrepareBrush(brush, kind, width);
    std::vector<double> fastest(pts.size() - 1, 1e300);
    int64_t dabs = 0;
    for (auto _ : state) {
        paper.BeginStroke(brush, pts[0].x, pts[0].y, pts[0].p);
        for (size_t i = 1; i < pts.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            paper.ContinueStroke(brush, pts[i].x, pts[i].y, pts[i].p);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            fastest[i - 1] = std::min(fastest[i - 1], took.count());
        }
        paper.EndStroke(brush);
        dabs = brush.dabsDrawn;
        state.PauseTiming();
        paper.Layers()->Undo(kStrokeLayer);
        state.ResumeTiming();
    }
    std::sort(fastest.begin(), fastest.end());
    state.counters["dabs"] = static_cast<double>(dabs);
    state.counters["worst_segment_ms"] = fastest.back();
    state.counters["p99_segment_ms"] = fastest[fastest.size() * 99 / 100];
}

void BM_ComposeAll(benchmark::State& state) {
    Paper paper;
    paper.NewPaper("bench", 5000, 5000);
    PaintLayers(paper, 5000);
    for (auto _ : state) paper.ComposeAll();
    state.SetItemsProcessed(state.iterations() * 5000LL * 5000LL);
}

void RegisterStrokes() {
    struct Kind {
        const char* name;
        BrushKind kind;
    } kinds[] = {{"Pen", bkPen},
                 {"Watercolor", bkWatercolor},
                 {"BlurFormer", bkBlurFormer},
                 {"Eraser", bkEraser},
                 {"BlurNew", bkBlurNew}};
    for (const Kind& k : kinds)
        for (float width : {1.5f, 16.0f, 50.0f, 200.0f}) {
            const std::string name =
                std::string("BM_Stroke/") + k.name + "/Width:" +
                (width == 1.5f ? std::string("1.5") : std::to_string(static_cast<int>(width)));
            benchmark::RegisterBenchmark(name.c_str(), BM_Stroke, k.kind, width)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
}

const bool registered = (RegisterStrokes(), true);

BENCHMARK(BM_ComposeAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace brisolan
