// Latency of the layer stack's operations on a 5000 x 5000 paper, in milliseconds per
// call. Target: every operation on one layer under 50 ms (a layer switch, an undo
// step, a merge), so that no command stalls the GUI thread, with the upkeep after an
// edit (working copy, compaction, thumbnail) paid only for what changed.
//
//  - BM_LayerAcquire: a working copy taken for a layer with 30 % of its tiles painted
//    (every layer switch and every stroke start on another layer pays this). whole:0 is
//    the switch alone (the tiles are copied as strokes reach them), whole:1 the switch
//    and the complete copy (what a stroke reaching every tile would pay in all);
//  - BM_LayerDeleteBottom: DeleteLayer(0) of 24 painted layers, each with a full undo
//    ring of eight stroke snapshots (the other 23 move down one place);
//  - BM_LayerMergeDown: two layers merged, 4 %, 30 % or all of their tiles painted;
//  - BM_LayerWholeEdit: whole-layer edits (offset, half turn, flips, negative) of a
//    layer with 4 %, 30 % or all of its tiles painted, beside BM_LayerMemcpy, one copy of
//    a layer's bytes; BM_LayerFillRect: a 256 x 256 rectangle filled on a layer with
//    30 % of its tiles painted;
//  - BM_LayerCombineVisible: 24 visible layers with 30 % of their tiles painted combined;
//  - BM_LayerPushUndoAll / BM_LayerPopUndoAll: a whole-layer snapshot of a fully painted
//    layer saved, and one of a layer with 4 %, 30 % or all of its tiles painted restored
//    into the layer and its working copy;
//  - BM_LayerUntouchedMemory: the heap that a new stack of one 5000 x 5000 layer and a
//    second added layer take (the counter heap_bytes; absent tiles cost nothing).
// The counter threads is the number of worker threads the stack's operations may use (the
// cores the run is pinned to).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/parallel.h"
#include "layers/layer_stack.h"
#include "painted_tiles.h"

namespace brisolan {
namespace {

constexpr int32_t kSide = 5000;
constexpr int32_t kLayers = 24;

// A painted layer on top of the stack with eight 512 x 512 stroke snapshots in its ring.
void AddPaintedLayer(LayerStack& m, double fraction, uint32_t seed, bool fullRing) {
    m.AddLayer(lmMultiply);
    const int32_t top = m.LastIndex();
    PaintTiles(*m.GetLayerImage(top), fraction, seed);
    if (!fullRing) return;
    for (int32_t k = 0; k < UndoDepth; ++k) m.PushUndoRect(top, 300 * k, 250 * k, 512, 512);
}

void BM_LayerAcquire(benchmark::State& state) {
    TiledImage images[2];
    for (int32_t k = 0; k < 2; ++k) {
        images[k].SetSize(kSide, kSide);
        PaintTiles(images[k], 0.3, 10 + k);
    }
    const bool whole = state.range(0) != 0;
    WorkingCopies flow;  // one slot: every call below is a miss that takes the slot over
    int32_t key = 0;
    for (auto _ : state) {
        flow.Acquire(key, images[key]);
        if (whole) benchmark::DoNotOptimize(flow.FindImage(key));
        key ^= 1;
    }
    state.counters["tiles"] = images[0].TileCount();
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK(BM_LayerAcquire)
    ->ArgName("whole")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LayerDeleteBottom(benchmark::State& state) {
    LayerStack m(kSide, kSide);
    PaintTiles(*m.GetLayerImage(0), 0.3, 100);
    for (int32_t k = 1; k < kLayers; ++k) AddPaintedLayer(m, 0.3, 100 + k, true);
    uint32_t seed = 1000;
    for (auto _ : state) {
        m.DeleteLayer(0);
        state.PauseTiming();
        AddPaintedLayer(m, 0.3, seed++, true);
        state.ResumeTiming();
    }
    state.counters["layers"] = m.LastIndex() + 1;
    state.counters["undo_MB"] = static_cast<double>(m.GetUndoMemory()) / (1 << 20);
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK(BM_LayerDeleteBottom)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layer edits run at three shares of painted tiles, on the wall clock beside the
// process's CPU time (the edits run on worker threads).
void PaintedShares(benchmark::internal::Benchmark* b) {
    b->ArgName("painted%")->Arg(4)->Arg(30)->Arg(100);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// Argument: percentage of tiles painted in both layers.
void BM_LayerMergeDown(benchmark::State& state) {
    const double fraction = static_cast<double>(state.range(0)) / 100.0;
    LayerStack m(kSide, kSide);
    PaintTiles(*m.GetLayerImage(0), fraction, 200);
    uint32_t seed = 201;
    for (auto _ : state) {
        state.PauseTiming();
        AddPaintedLayer(m, fraction, seed++, false);
        m.SetLayerOpacity(1, 200);
        state.ResumeTiming();
        m.MergeDown(1);
    }
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK(BM_LayerMergeDown)->Apply(PaintedShares)->Iterations(5);

// Whole-layer edits through the stack (the edit pattern: working copy refreshed, both
// compacted, thumbnail rebuilt, its rows on the worker threads: pin the run to 4 cores,
// CPU time is the whole process's) of a layer with 4 %, 30 % or all of its tiles painted,
// each call undoing the last (offsets of one pixel back and forth, the flips, the half
// turn and the negative twice). Their anchor is BM_LayerMemcpy, one copy of a layer's
// bytes: target at most twice it fully painted, and in proportion to the painted tiles
// otherwise.
enum class WholeEdit { Offset, Rotate180, Flip, Mirror, Negative };

void BM_LayerWholeEdit(benchmark::State& state, WholeEdit edit) {
    LayerStack m(kSide, kSide);
    PaintTiles(*m.GetLayerImage(0), double(state.range(0)) / 100.0, 600);
    int32_t d = 1;
    for (auto _ : state) {
        switch (edit) {
            case WholeEdit::Offset:
                m.OffsetLayer(0, d, -d);
                d = -d;
                break;
            case WholeEdit::Rotate180:
                m.RotateLayer180(0);
                break;
            case WholeEdit::Flip:
                m.FlipLayerVertical(0);
                break;
            case WholeEdit::Mirror:
                m.MirrorLayer(0);
                break;
            case WholeEdit::Negative:
                m.NegativeLayer(0);
                break;
        }
    }
    state.counters["tiles"] = m.GetLayerImage(0)->TileCount();
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK_CAPTURE(BM_LayerWholeEdit, offset, WholeEdit::Offset)->Apply(PaintedShares);
BENCHMARK_CAPTURE(BM_LayerWholeEdit, rotate180, WholeEdit::Rotate180)->Apply(PaintedShares);
BENCHMARK_CAPTURE(BM_LayerWholeEdit, flip, WholeEdit::Flip)->Apply(PaintedShares);
BENCHMARK_CAPTURE(BM_LayerWholeEdit, mirror, WholeEdit::Mirror)->Apply(PaintedShares);
BENCHMARK_CAPTURE(BM_LayerWholeEdit, negative, WholeEdit::Negative)->Apply(PaintedShares);

// The same edits on a layer outside any stack: the pixels turned or flipped (with the
// compaction and the thumbnail done on the way, as the stack asks for them), and nothing
// else. The difference to BM_LayerWholeEdit is the stack's upkeep: the working copy
// taken, stored back and compacted.
void BM_LayerWholeEditAlone(benchmark::State& state, WholeEdit edit) {
    Layer layer(lmMultiply);
    layer.SetSize(kSide, kSide);
    PaintTiles(layer.Image(), double(state.range(0)) / 100.0, 600);
    int32_t d = 1;
    for (auto _ : state) {
        switch (edit) {
            case WholeEdit::Offset:
                layer.Offset(d, -d, true);
                d = -d;
                break;
            case WholeEdit::Rotate180:
                layer.Rotate180(true);
                break;
            case WholeEdit::Flip:
                layer.FlipVertical(true);
                break;
            case WholeEdit::Mirror:
                layer.Mirror(true);
                break;
            case WholeEdit::Negative:
                layer.Negative(true);
                break;
        }
    }
    state.counters["threads"] = WorkerThreads();
}
void FullyPainted(benchmark::internal::Benchmark* b) {
    b->ArgName("painted%")->Arg(100);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}
BENCHMARK_CAPTURE(BM_LayerWholeEditAlone, offset, WholeEdit::Offset)->Apply(FullyPainted);
BENCHMARK_CAPTURE(BM_LayerWholeEditAlone, rotate180, WholeEdit::Rotate180)->Apply(FullyPainted);
BENCHMARK_CAPTURE(BM_LayerWholeEditAlone, flip, WholeEdit::Flip)->Apply(FullyPainted);
BENCHMARK_CAPTURE(BM_LayerWholeEditAlone, mirror, WholeEdit::Mirror)->Apply(FullyPainted);
BENCHMARK_CAPTURE(BM_LayerWholeEditAlone, negative, WholeEdit::Negative)->Apply(FullyPainted);

// One copy of a 5000 x 5000 layer's bytes (100 MB), the anchor of the whole-layer edits:
// on one thread (BM_LayerMemcpy), and cut into pieces on as many worker threads as the
// edits use (BM_LayerMemcpyThreads), so that an edit is read against a copy on the same
// threads as well as against one thread's.
void BM_LayerMemcpy(benchmark::State& state, bool threaded) {
    const size_t bytes = size_t{kSide} * kSide * 4;
    std::vector<char> from(bytes, 1), to(bytes, 2);
    constexpr int32_t kPieces = 64;
    const size_t piece = bytes / kPieces;
    for (auto _ : state) {
        if (threaded) {
            ParallelFor(kPieces, [&](int32_t k) {
                const size_t at = size_t(k) * piece;
                std::memcpy(to.data() + at, from.data() + at, k + 1 < kPieces ? piece : bytes - at);
            });
        } else {
            std::memcpy(to.data(), from.data(), bytes);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    state.counters["threads"] = threaded ? WorkerThreads() : 1;
}
BENCHMARK_CAPTURE(BM_LayerMemcpy, , false)
    ->Name("BM_LayerMemcpy")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_LayerMemcpy, , true)
    ->Name("BM_LayerMemcpyThreads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// A 256 x 256 rectangle filled (the erasing rectangle's edit) on a layer with 30 % of
// its tiles painted and its working copy taken: the upkeep covers the tiles and the
// thumbnail part under the rectangle only.
void BM_LayerFillRect(benchmark::State& state) {
    LayerStack m(kSide, kSide);
    PaintTiles(*m.GetLayerImage(0), 0.3, 650);
    m.Flow().Acquire(0, *m.GetLayerImage(0));
    int32_t k = 0;
    for (auto _ : state) {
        m.FillLayerRect(0, 300 + 97 * (k % 40), 200 + 89 * (k % 45), 256, 256,
                        k & 1 ? 0x102030 : 0xFFFFFF);
        ++k;
    }
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK(BM_LayerFillRect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerCombineVisible(benchmark::State& state) {
    LayerStack m(kSide, kSide);
    PaintTiles(*m.GetLayerImage(0), 0.3, 300);
    uint32_t seed = 301;
    for (auto _ : state) {
        state.PauseTiming();
        while (m.LastIndex() + 1 < kLayers) AddPaintedLayer(m, 0.3, seed++, false);
        state.ResumeTiming();
        m.CombineVisible();
    }
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK(BM_LayerCombineVisible)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LayerPushUndoAll(benchmark::State& state) {
    LayerStack m(kSide, kSide);
    PaintTiles(*m.GetLayerImage(0), 1.0, 400);
    for (auto _ : state) {
        m.PushUndoAll(0);
        state.PauseTiming();
        m.ClearLayerUndo(0);
        state.ResumeTiming();
    }
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK(BM_LayerPushUndoAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: percentage of tiles painted.
void BM_LayerPopUndoAll(benchmark::State& state) {
    LayerStack m(kSide, kSide);
    PaintTiles(*m.GetLayerImage(0), double(state.range(0)) / 100.0, 500);
    m.SetCurrent(0);  // the working copy is restored as well
    for (auto _ : state) {
        state.PauseTiming();
        m.PushUndoAll(0);
        state.ResumeTiming();
        m.Undo(0);
    }
    state.counters["threads"] = WorkerThreads();
}
BENCHMARK(BM_LayerPopUndoAll)->Apply(PaintedShares);

void BM_LayerUntouchedMemory(benchmark::State& state) {
    size_t oneLayer = 0;
    size_t twoLayers = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto m = std::make_unique<LayerStack>(kSide, kSide);
        oneLayer = mallinfo2().uordblks - before;
        m->AddLayer(lmMultiply);
        twoLayers = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(m.get());
    }
    state.counters["heap_bytes"] = static_cast<double>(oneLayer);
    state.counters["heap_bytes_2"] = static_cast<double>(twoLayers);
}
BENCHMARK(BM_LayerUntouchedMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brisolan
