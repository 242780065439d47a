// What a drawing window costs to repaint: the whole view of a 1280 x 1000 client
// (the layout of bars and desk, then the paper painted) and one rectangle of the
// paper, into a memory window.
//
// Targets:
//  - a whole view of a 1280 x 1000 client takes under 8 ms at every zoom and
//    rotated (the window follows a drag or a scroll at 60 frames a second; measured
//    about 0.5 ms at 100 %, 6.5 ms at 800 %, 1.6 ms rotated);
//  - a 64 x 64 rectangle (one stroke segment) takes under 0.2 ms.
// Reported as items_per_second = client (or rectangle) pixels per second.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include "centered_view.h"
#include "document/paper.h"
#include "view/view.h"
#include "view/view_layout.h"

namespace brisolan {
namespace {

constexpr int32_t kClientW = 1280, kClientH = 1000;

// A sized paper of side N with its composite made, one per size.
Paper& SizedPaper(int32_t side) {
    static std::map<int32_t, std::unique_ptr<Paper>> papers;
    auto& p = papers[side];
    if (!p) {
        p = std::make_unique<Paper>();
        p->NewPaper("NONAME", side, side);
        p->ComposeAll();
    }
    return *p;
}

// Args: paper side, zoom index, rotated (0 or 1).
void BM_RefreshView(benchmark::State& state) {
    Paper& paper = SizedPaper(static_cast<int32_t>(state.range(0)));
    const int32_t zoom = static_cast<int32_t>(state.range(1));
    const float angle = state.range(2) ? 0.5f : 0.0f;
    MemoryPaintTarget window(kClientW, kClientH);
    for (auto _ : state) {
        CenterView(paper, kClientW, kClientH, zoom, angle);
        paper.PaintWindow(&window);
        window.copies.clear();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kClientW} * kClientH);
}
BENCHMARK(BM_RefreshView)
    ->ArgsProduct({{1000, 5000}, {-2, 0, 6}, {0}})
    ->Args({1000, 0, 1})
    ->Args({5000, 0, 1})
    ->Unit(benchmark::kMillisecond);

// Args: rectangle side; at 100 %, in the middle of a 5000 x 5000 paper.
void BM_RefreshRect(benchmark::State& state) {
    Paper& paper = SizedPaper(5000);
    const int32_t side = static_cast<int32_t>(state.range(0));
    MemoryPaintTarget window(kClientW, kClientH);
    CenterView(paper, kClientW, kClientH, 0, 0.0f);
    for (auto _ : state) {
        paper.PaintRect(&window, 2500 - side / 2, 2500 - side / 2, side, side);
        window.copies.clear();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}
BENCHMARK(BM_RefreshRect)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brisolan
