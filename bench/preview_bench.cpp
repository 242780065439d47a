// What the navigator picture costs on a 5000 x 5000 paper:
//  - a redraw that is not stale (the small image copied to the window buffer and the
//    view frame drawn, plain or turned): under 1 ms;
//  - a stale redraw (the whole composite shrunk into a 113 x 113 image): under 50 ms;
//  - the refresh of the preview image for one 64 x 64 stroke segment: under 1 ms with
//    the image sized for the window (113 x 113); the 4 x 4 image that a paper has until
//    the preview sizes it is measured beside it, for comparison.
// Measured on the shared 8-core machine (min-median, cores 1-3 shared with other runs):
// redraw 1.9-2.0 us plain, 3.1-3.2 us turned; stale redraw 9.4-17 ms (26-28 ms before
// the box reduction summed four pixels a step, in the same conditions); stroke refresh
// 3.8-6 us sized, 4-10 ms at 4 x 4.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/paper.h"
#include "panels/preview_frame.h"

namespace brisolan {
namespace {

constexpr int32_t kSide = 5000;
constexpr int32_t kClient = 113;

Paper& LargePaper() {
    static std::unique_ptr<Paper> paper;
    if (!paper) {
        paper = std::make_unique<Paper>();
        paper->NewPaper("NONAME", kSide, kSide);
        paper->ComposeAll();
    }
    return *paper;
}

// Arg: rotated (0 or 1).
void BM_PreviewRedraw(benchmark::State& state) {
    Paper& paper = LargePaper();
    SizePreviewSurfaces(paper, FitPreview(kSide, kSide, kClient, kClient));
    RebuildPreviewImage(paper);
    FrameView view = FrameViewOf(paper, 1280, 1000);
    view.scrollX = 1200;
    view.scrollY = 800;
    if (state.range(0)) {
        view.angle = 0.5f;
        view.centerX = view.centerY = 2500;
    }
    Surface& buffer = paper.PreviewWindowBuffer();
    for (auto _ : state) {
        DrawPreviewFrame(paper.PreviewImage(), buffer,
                         ComputePreviewFrame(view, buffer.Width(), buffer.Height()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PreviewRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PreviewRebuild(benchmark::State& state) {
    Paper& paper = LargePaper();
    for (auto _ : state) {
        SizePreviewSurfaces(paper, FitPreview(kSide, kSide, kClient, kClient));
        RebuildPreviewImage(paper);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_PreviewRebuild)->Unit(benchmark::kMillisecond);

// Arg: the preview image's side (113: sized for the window; 4: not sized yet).
void BM_PreviewStrokeRefresh(benchmark::State& state) {
    Paper& paper = LargePaper();
    const int32_t side = static_cast<int32_t>(state.range(0));
    paper.PreviewImage().SetSize(side, side);
    for (auto _ : state) {
        paper.UpdatePreview(2500, 2500, 64, 64);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PreviewStrokeRefresh)->Arg(113)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brisolan
