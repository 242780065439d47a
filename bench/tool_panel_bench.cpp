// The brush and colour windows' pictures, natively:
//  - the brush panel rebuilt for a brush (target with its copy to the window: under
//    2 ms), with the pressure curve kept and with it rebuilt (a GAMMA drag);
//  - the colour square rebuilt and the picked colour read, as every press and drag
//    move of the colour window does (target under 2 ms);
//  - the search for the closest colour (target under 20 ms).
// The copy of the finished 200 x 128 panel to a window is measured under Wine by
// bench/wine/tool_window_copy.cpp.
#include <benchmark/benchmark.h>

#include "panels/brush_panel.h"
#include "panels/color_square.h"

namespace brisolan {
namespace {

void BM_BrushPanelCompose(benchmark::State& state) {
    const bool newGamma = state.range(0) != 0;
    BrushPanel panel;
    Surface out;
    Brush brush;
    brush.SetKind(bkWatercolor);
    brush.SetWidth(60);
    brush.SetEffect(50);
    brush.SetSoftEdge(true);
    PanelState s;
    s.fadeOpacity = 128;  // the fade's blend as well
    float gamma = 1.0f;
    for (auto _ : state) {
        if (newGamma) {
            gamma = gamma > 5.0f ? 0.5f : gamma + 0.01f;
            brush.SetGamma(gamma);
        }
        panel.Compose(out, brush, s);
        benchmark::DoNotOptimize(out.GetPixel(0, 0));
    }
}
BENCHMARK(BM_BrushPanelCompose)->Arg(0)->Arg(1)->ArgName("newGamma")->Unit(benchmark::kMicrosecond);

void BM_ColorSquarePick(benchmark::State& state) {
    Surface square;
    int32_t row = 0;
    for (auto _ : state) {
        row = (row + 7) % kHueRows;
        BuildColorSquare(square, HueAt(row));
        benchmark::DoNotOptimize(PickedColor(square, 64, 40));
    }
}
BENCHMARK(BM_ColorSquarePick)->Unit(benchmark::kMicrosecond);

void BM_MatchColor(benchmark::State& state) {
    uint32_t color = 0x3366CC;
    for (auto _ : state) {
        color = (color * 2654435761u) & 0xFFFFFF;
        benchmark::DoNotOptimize(MatchColor(color));
    }
}
BENCHMARK(BM_MatchColor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisolan
