// What the resolution dialog's OK costs on a 5000 x 5000 paper of 24 layers, each with
// 30 % of its tiles painted: the resample record written and applied (every layer drawn
// out, scaled 4 x 4 samples per pixel and tiled again, its thumbnail redrawn), the
// undo rings cleared, the paper recomposed and the 113 x 113 preview image refreshed,
// which is what the drawing window does after the OK (the window's own repaint is a
// copy of its client area and is left out). Arg: the new side (2500: 50 %; 5000: the
// same size, which still resamples every layer). The canvas is built again, untimed,
// before every run. Measured on the shared 8-core machine (min-median of three, cores
// 1-3 shared with other runs): 5.5-5.6 s at 2500, 10.9-11.1 s at 5000; about half of
// it is Surface::ResampleTo, most of the rest each layer drawn out to a whole surface
// and tiled again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "canvas.h"
#include "layer_stack.h"
#include "painted_tiles.h"

namespace brisolan {
namespace {

constexpr int32_t kSide = 5000;
constexpr int32_t kLayers = 24;
constexpr int32_t kPreviewSide = 113;

std::unique_ptr<Canvas> LayeredCanvas() {
    auto canvas = std::make_unique<Canvas>();
    canvas->NewPaper(kSide, kSide);
    for (int32_t i = 1; i < kLayers; ++i) canvas->NewLayer(lmMultiply);
    Paper& paper = canvas->GetPaper();
    for (int32_t i = 0; i < kLayers; ++i) PaintTiles(*paper.Layers()->GetLayerImage(i), 0.3, 100 + i);
    paper.PreviewImage().SetSize(kPreviewSide, kPreviewSide);
    paper.ComposeAll();
    return canvas;
}

void BM_ResolutionOk(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Canvas> canvas = LayeredCanvas();
        state.ResumeTiming();
        if (!canvas->ResamplePaper(side, side).applied) state.SkipWithError("resample refused");
        canvas->ClearAllUndo();
        Paper& paper = canvas->GetPaper();
        paper.ComposeAll();
        paper.UpdatePreviewAll();
        benchmark::ClobberMemory();
        state.PauseTiming();
        canvas.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResolutionOk)->Arg(2500)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brisolan
