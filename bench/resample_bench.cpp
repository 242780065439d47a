// What the resolution dialog's OK costs on a 5000 x 5000 paper of 24 layers, each with
// 30 % of its tiles painted: the resample record written and applied (every layer
// resampled tile by tile, 4 x 4 samples per pixel, only where its tiles are present, its
// thumbnail redrawn), the undo rings cleared, the paper recomposed and the 113 x 113
// preview image refreshed, which is what the drawing window does after the OK (the
// window's own repaint is a copy of its client area and is left out). Args: the new
// side (2500: 50 %, where the 4 x 4 samples are an exact 2 x 2 box; 5000: the same size,
// which still resamples every layer) and the worker threads (the layers are resampled
// side by side: pin the run to as many cores). The canvas is built again, untimed,
// before every run. CPU time is the whole process's.
//
// BM_BoxHalfPresentTiles is the anchor: the least any way of halving costs, a plain
// 2 x 2 box mean of every present tile of the same 24 layers into a quarter-sized
// tile (one thread; nothing else: no absent tile, no thumbnail, no composition).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "base/parallel.h"
#include "canvas_access.h"
#include "document/canvas.h"
#include "layers/layer_stack.h"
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
    Paper& paper = MutablePaper(*canvas);
    for (int32_t i = 0; i < kLayers; ++i)
        PaintTiles(*paper.Layers()->GetLayerImage(i), 0.3, 100 + i);
    paper.PreviewImage().SetSize(kPreviewSide, kPreviewSide);
    paper.ComposeAll();
    return canvas;
}

void BM_ResolutionOk(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    const int32_t threadsBefore = WorkerThreads();
    SetWorkerThreads(static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Canvas> canvas = LayeredCanvas();
        state.ResumeTiming();
        if (!canvas->ResamplePaper(side, side).applied) state.SkipWithError("resample refused");
        canvas->ClearAllUndo();
        const Paper& paper = canvas->GetPaper();
        paper.ComposeAll();
        paper.UpdatePreviewAll();
        benchmark::ClobberMemory();
        state.PauseTiming();
        canvas.reset();
        state.ResumeTiming();
    }
    state.counters["threads"] = WorkerThreads();
    SetWorkerThreads(threadsBefore);
}
BENCHMARK(BM_ResolutionOk)
    ->ArgNames({"side", "threads"})
    ->ArgsProduct({{2500, 5000}, {1, 2, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_BoxHalfPresentTiles(benchmark::State& state) {
    std::unique_ptr<Canvas> canvas = LayeredCanvas();
    LayerStack& layers = *MutablePaper(*canvas).Layers();
    Surface half;
    half.SetSize(TileSize / 2, TileSize / 2);
    int64_t tiles = 0;
    for (auto _ : state) {
        tiles = 0;
        for (int32_t i = 0; i <= layers.LastIndex(); ++i) {
            const TiledImage& image = *layers.GetLayerImage(i);
            for (int32_t ty = 0; ty < TileGridSide; ++ty) {
                for (int32_t tx = 0; tx < TileGridSide; ++tx) {
                    const Surface* t = image.GetTile(tx, ty);
                    if (!t) continue;
                    ++tiles;
                    for (int32_t y = 0; y < TileSize / 2; ++y) {
                        const uint32_t* a = t->PixelRow(2 * y);
                        const uint32_t* b = t->PixelRow(2 * y + 1);
                        uint32_t* o = half.PixelRow(y);
                        for (int32_t x = 0; x < TileSize / 2; ++x) {
                            const uint32_t p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
                            uint32_t rb = 0, ag = 0;
                            for (const uint32_t v : p) {
                                rb += v & 0x00FF00FF;
                                ag += (v >> 8) & 0x00FF00FF;
                            }
                            o[x] = ((rb >> 2) & 0x00FF00FF) | (((ag >> 2) & 0x00FF00FF) << 8);
                        }
                    }
                    benchmark::DoNotOptimize(half.PixelRow(0));
                }
            }
        }
    }
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_BoxHalfPresentTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brisolan
