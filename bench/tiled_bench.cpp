// Throughput of the tiled image store in pixels per second (items/s): the composition
// of layers into a dirty rectangle (the cost of every repaint and stroke segment), the
// block-to-block copies (working-copy rebuilds and undo snapshots), aligned and not,
// the colour-through-mask rebuild, compaction, thumbnails, the half turn and the clone
// that refreshes a working copy. BM_UntouchedBlockMemory reports the heap that a fresh
// 5000 x 5000 block costs before anything is painted (absent tiles cost nothing) and
// after its first pixel.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "tiles/tiled_image.h"

namespace brisolan {
namespace {

constexpr int32_t kSide = 5000;
constexpr int32_t kViewW = 1920, kViewH = 1080;

// Every tile of the rectangle painted with noise; with `half`, only a checkerboard of them.
void Paint(TiledImage& b, int32_t x, int32_t y, int32_t w, int32_t h, bool half, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t ty = TileGrid::TileOf(y); ty <= TileGrid::TileOf(y + h - 1); ++ty)
        for (int32_t tx = TileGrid::TileOf(x); tx <= TileGrid::TileOf(x + w - 1); ++tx) {
            if (half && (tx + ty) % 2 != 0) continue;
            Surface* t = b.WritableTile(tx, ty);
            for (int32_t r = 0; r < TileSize; ++r)
                for (int32_t c = 0; c < TileSize; ++c) t->PixelRow(r)[c] = rng() | 0xFF000000u;
        }
}

// A full-HD rectangle of a 5000 x 5000 paper recomposed from `layers` layers with half of
// their tiles present, through the three layer modes in turn (one item = one pixel of one
// layer).
void BM_ComposeLayers(benchmark::State& state) {
    const int32_t layers = static_cast<int32_t>(state.range(0));
    const int32_t x = 1000 + 17, y = 700 + 9;  // unaligned, as a dirty rectangle is
    std::vector<std::unique_ptr<TiledImage>> stack;
    for (int32_t i = 0; i < layers; ++i) {
        auto b = std::make_unique<TiledImage>();
        b->SetSize(kSide, kSide);
        b->SetFillColor(i % 3 == 0 ? 0x00FFFFFF : 0);
        Paint(*b, x, y, kViewW, kViewH, true, static_cast<uint32_t>(i));
        stack.push_back(std::move(b));
    }
    Surface composite;
    composite.SetSize(kViewW, kViewH);
    for (auto _ : state) {
        composite.Fill(0xFFFFFFFF);
        for (int32_t i = 0; i < layers; ++i) {
            const TiledImage& b = *stack[static_cast<size_t>(i)];
            if (i % 3 == 0) b.MultiplyRectTo(composite, x, y, kViewW, kViewH, 0, 0, 200);
            if (i % 3 == 1) b.AddRectTo(composite, x, y, kViewW, kViewH, 0, 0, 255);
            if (i % 3 == 2) b.SubtractRectTo(composite, x, y, kViewW, kViewH, 0, 0, 128);
        }
        benchmark::DoNotOptimize(composite.PixelRow(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kViewW} * kViewH * layers);
}
BENCHMARK(BM_ComposeLayers)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

enum class Kind { Draw, Multiply255, Multiply128 };

// One fully painted layer onto a full-HD surface.
void BM_ComposeOne(benchmark::State& state, Kind kind) {
    TiledImage b;
    b.SetSize(kSide, kSide);
    Paint(b, 0, 0, kViewW + 64, kViewH + 64, false, 1);
    Surface dest;
    dest.SetSize(kViewW, kViewH);
    dest.Fill(0xFF808080);
    for (auto _ : state) {
        if (kind == Kind::Draw) b.DrawRectTo(dest, 13, 5, kViewW, kViewH, 0, 0);
        if (kind == Kind::Multiply255) b.MultiplyRectTo(dest, 13, 5, kViewW, kViewH, 0, 0, 255);
        if (kind == Kind::Multiply128) b.MultiplyRectTo(dest, 13, 5, kViewW, kViewH, 0, 0, 128);
        benchmark::DoNotOptimize(dest.PixelRow(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kViewW} * kViewH);
}
BENCHMARK_CAPTURE(BM_ComposeOne, draw, Kind::Draw);
BENCHMARK_CAPTURE(BM_ComposeOne, multiply255, Kind::Multiply255);
BENCHMARK_CAPTURE(BM_ComposeOne, multiply128, Kind::Multiply128);

// Block-to-block copy of a side x side rectangle, every source tile present; the
// destination tiles exist after the first round, as in a working copy.
void BM_CopyRect(benchmark::State& state, int32_t side, int32_t sx, int32_t dx) {
    TiledImage src, dst;
    src.SetSize(kSide, kSide);
    dst.SetSize(kSide, kSide);
    Paint(src, sx, sx, side, side, false, 2);
    for (auto _ : state) {
        src.CopyRectTo(dst, sx, sx, side, side, dx, dx);
        benchmark::DoNotOptimize(dst.TileCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}
BENCHMARK_CAPTURE(BM_CopyRect, aligned_1024, 1024, 640, 640);
BENCHMARK_CAPTURE(BM_CopyRect, same_place_unaligned_1024, 1024, 650, 650);
BENCHMARK_CAPTURE(BM_CopyRect, shifted_1024, 1024, 650, 683);
BENCHMARK_CAPTURE(BM_CopyRect, same_place_unaligned_200, 200, 1003, 1003);
BENCHMARK_CAPTURE(BM_CopyRect, shifted_200, 200, 1003, 1040);

// An undo snapshot of an unpainted area: the fills are equal, nothing is created.
void BM_CopyRectAbsent(benchmark::State& state) {
    TiledImage src, dst;
    src.SetSize(kSide, kSide);
    dst.SetSize(1024, 1024);
    for (auto _ : state) {
        src.CopyRectTo(dst, 650, 650, 1024, 1024, 0, 0);
        benchmark::DoNotOptimize(dst.TileCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{1024} * 1024);
}
BENCHMARK(BM_CopyRectAbsent);

// The pen's working-copy rebuild: colour through a coverage mask of 512 x 512.
void BM_FillThroughMask(benchmark::State& state) {
    TiledImage img;
    TiledMask mask;
    img.SetSize(kSide, kSide);
    mask.SetSize(kSide, kSide);
    std::mt19937 rng(4);
    for (int32_t y = 1000; y < 1512; ++y)
        for (int32_t x = 1000; x < 1512; ++x)
            mask.BlendChannelValue(x, y, static_cast<uint8_t>(rng()), 255);
    Paint(img, 1000, 1000, 512, 512, false, 5);
    for (auto _ : state) {
        img.FillThroughMask(mask, 1003, 1003, 500, 500, 0xFF102030);
        benchmark::DoNotOptimize(img.TileCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{500} * 500);
}
BENCHMARK(BM_FillThroughMask);

// Compaction of a whole 5000 x 5000 image whose tiles are all present and uniform but
// for the last pixel of each (the worst case: every pixel is read, nothing is freed).
void BM_Compact(benchmark::State& state) {
    TiledImage b;
    b.SetSize(kSide, kSide);
    b.AllocateAllTiles();
    for (int32_t ty = 0; b.IsTileIndexValid(0, ty); ++ty)
        for (int32_t tx = 0; b.IsTileIndexValid(tx, ty); ++tx)
            b.GetTile(tx, ty)->PixelRow(0)[63] = 0;  // last in memory
    for (auto _ : state) {
        b.Compact();
        benchmark::DoNotOptimize(b.TileCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{b.TileCount()} * TileSize * TileSize);
}
BENCHMARK(BM_Compact)->Unit(benchmark::kMillisecond);

// A layer thumbnail of a painted 5000 x 5000 image (one item = one image pixel).
void BM_Thumbnail(benchmark::State& state) {
    TiledImage b;
    b.SetSize(kSide, kSide);
    Paint(b, 0, 0, kSide, kSide, true, 6);
    Surface thumb;
    thumb.SetSize(47, 46);
    for (auto _ : state) {
        b.RenderThumbnail(thumb);
        benchmark::DoNotOptimize(thumb.PixelRow(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

// Paints the given share of the tiles of a whole image with noise (tiles chosen by seed).
void PaintShare(TiledImage& b, double share, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    for (int32_t ty = 0; ty <= TileGrid::TileOf(b.Height() - 1); ++ty)
        for (int32_t tx = 0; tx <= TileGrid::TileOf(b.Width() - 1); ++tx) {
            if (pick(rng) >= share) continue;
            Surface* t = b.WritableTile(tx, ty);
            for (int32_t r = 0; r < TileSize; ++r)
                for (int32_t c = 0; c < TileSize; ++c) t->PixelRow(r)[c] = rng() | 0xFF000000u;
        }
}

// The thumbnail of a fully painted 5000 x 5000 image, and of a mask with a third of its
// tiles present (one item = one image pixel).
void BM_ThumbnailFull(benchmark::State& state) {
    TiledImage b;
    b.SetSize(kSide, kSide);
    PaintShare(b, 1.0, 7);
    Surface thumb;
    thumb.SetSize(47, 46);
    for (auto _ : state) {
        b.RenderThumbnail(thumb);
        benchmark::DoNotOptimize(thumb.PixelRow(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ThumbnailFull)->Unit(benchmark::kMillisecond);

void BM_ChannelThumbnail(benchmark::State& state) {
    TiledMask mask;
    mask.SetSize(kSide, kSide);
    std::mt19937 rng(8);
    for (int32_t ty = 0; ty <= TileGrid::TileOf(kSide - 1); ++ty)
        for (int32_t tx = 0; tx <= TileGrid::TileOf(kSide - 1); ++tx)
            if (rng() % 3 == 0)
                mask.FillChannelRect(tx * TileSize, ty * TileSize, TileSize, TileSize,
                                     static_cast<uint8_t>(rng()));
    Surface thumb;
    thumb.SetSize(47, 46);
    for (auto _ : state) {
        mask.RenderChannelThumbnail(thumb, 0, 0, thumb.Width(), thumb.Height());
        benchmark::DoNotOptimize(thumb.PixelRow(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ChannelThumbnail)->Unit(benchmark::kMillisecond);

// The half turn of a 5000 x 5000 image with 30 % or all of its tiles painted into a new
// block (every tile of the image is made).
void BM_Rotate180To(benchmark::State& state) {
    TiledImage b;
    b.SetSize(kSide, kSide);
    PaintShare(b, static_cast<double>(state.range(0)) / 100.0, 9);
    for (auto _ : state) {
        TiledImage turned;
        turned.SetSize(kSide, kSide);
        b.Rotate180To(turned);
        benchmark::DoNotOptimize(turned.TileCount());
        state.PauseTiming();
        turned.FreeTiles();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_Rotate180To)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);

// A working copy refreshed from a fully painted 5000 x 5000 layer: into an empty block
// (every tile made) and into a block that already holds tiles at other places.
void BM_CloneTo(benchmark::State& state) {
    const bool holding = state.range(0) != 0;
    TiledImage layer, other;
    layer.SetSize(kSide, kSide);
    other.SetSize(kSide, kSide);
    PaintShare(layer, 1.0, 10);
    PaintShare(other, 0.3, 11);
    TiledImage work;
    work.SetSize(kSide, kSide);
    for (auto _ : state) {
        state.PauseTiming();
        if (holding)
            other.CloneTo(work);
        else
            work.FreeTiles();
        state.ResumeTiming();
        layer.CloneTo(work);
        benchmark::DoNotOptimize(work.TileCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_CloneTo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Heap in use by an untouched 5000 x 5000 image block (with the object itself), then
// after one pixel has been set.
void BM_UntouchedBlockMemory(benchmark::State& state) {
    // Small blocks may come from the allocator's caches, which the heap figure does not
    // show: the object's own size is reported beside it.
    int64_t untouched = 0, onePixel = 0;
    for (auto _ : state) {
        const int64_t before = static_cast<int64_t>(mallinfo2().uordblks);
        auto b = std::make_unique<TiledImage>();
        b->SetSize(kSide, kSide);
        untouched = static_cast<int64_t>(mallinfo2().uordblks) - before;
        b->SetPixel(2500, 2500, 0);
        onePixel = static_cast<int64_t>(mallinfo2().uordblks) - before;
        benchmark::DoNotOptimize(b.get());
    }
    state.counters["object_bytes"] = static_cast<double>(sizeof(TiledImage));
    state.counters["untouched_heap_bytes"] = static_cast<double>(untouched);
    state.counters["one_pixel_heap_bytes"] = static_cast<double>(onePixel);
}
BENCHMARK(BM_UntouchedBlockMemory)->Iterations(1);

}  // namespace
}  // namespace brisolan
