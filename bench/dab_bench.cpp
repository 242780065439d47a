// Brush kernels: image and coverage dabs (ns per dab and dab-area throughput), spans,
// blur dabs over the box size, and polygon fills on a 5000 x 5000 mask. Strokes of dabs
// are compared with libmypaint's, when it is installed, on its fixed tiled surface (one
// thread), in the same program (BM_Stroke*; see there for what is matched to what).
//
// Dab area is pi r² per dab, counted the same way for every engine ("area" column, in
// pixels per second). Strokes are measured with overlapping dabs (a stroke as drawn) and
// with scattered ones (every dab elsewhere: caches cold), the latter beside what memory
// alone costs them (BM_StrokeScatteredRowsOnly).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "tiled_reference.h"
#include "tiles/tiled_image.h"

#ifdef BRISOLAN_HAVE_LIBMYPAINT
#include <omp.h>
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
}
#endif

using namespace brisolan;

namespace {

constexpr int32_t kSide = 1024;
constexpr double kPi = 3.14159265358979;

// Dab centres as a stroke lays them: a slow sweep over the middle of the block with a
// sub-pixel offset, so consecutive dabs overlap and every tile gets its share.
void Center(uint64_t i, float& x, float& y) {
    x = 212.37f + static_cast<float>(i % 600);
    y = 312.61f + static_cast<float>((i / 600) % 400);
}

void DabCounters(benchmark::State& state, double r) {
    state.counters["area"] =
        benchmark::Counter(kPi * r * r, benchmark::Counter::kIsIterationInvariantRate);
}

const std::vector<std::vector<int64_t>> kDabArgs = {{10, 30, 80, 250, 500, 2000}, {0, 1}};

void BM_BlockDrawDab(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0)) / 10.0f;
    const bool soft = state.range(1) != 0;
    TiledImage img;
    img.SetSize(kSide, kSide);
    uint64_t i = 0;
    for (auto _ : state) {
        float x, y;
        Center(i++, x, y);
        img.DrawDab(0x336699, soft, x, y, r, 0.5f);
    }
    DabCounters(state, r);
}
BENCHMARK(BM_BlockDrawDab)->ArgsProduct(kDabArgs)->ArgNames({"r10", "soft"});

void BM_BlockDrawChannelDab(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0)) / 10.0f;
    const bool soft = state.range(1) != 0;
    TiledMask mask;
    mask.SetSize(kSide, kSide);
    uint64_t i = 0;
    for (auto _ : state) {
        float x, y;
        Center(i++, x, y);
        mask.DrawChannelDab(255, x, y, r, 0.8f, soft);
    }
    DabCounters(state, r);
}
BENCHMARK(BM_BlockDrawChannelDab)->ArgsProduct(kDabArgs)->ArgNames({"r10", "soft"});

// The plain per-pixel form, for scale.
void BM_BlockDrawDabReference(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0)) / 10.0f;
    TiledImage img;
    img.SetSize(kSide, kSide);
    uint64_t i = 0;
    for (auto _ : state) {
        float x, y;
        Center(i++, x, y);
        reference::DrawDab(img, 0x336699, true, x, y, r, 0.5f);
    }
    DabCounters(state, r);
}
BENCHMARK(BM_BlockDrawDabReference)->Arg(250)->Arg(2000)->ArgName("r10");

// Like with like: a stroke of kStrokeDabs colour dabs at one radius, hardness and
// opacity (0.5), dabs a quarter radius apart (or, in the scattered rows, each anywhere
// on a larger surface), drawn by each engine as its own users draw a stroke. For libmypaint that is
// one begin_atomic, the dabs, one end_atomic (which is where its tiles are finished); for us it is
// the dabs on a tiled image.
//
// What our edges correspond to: the soft dab's opacity is 1 - (d/r)², which is exactly
// libmypaint's falloff at hardness 0.5 (both segments of its curve become 1 - rr); the
// hard dab is hardness 1.0 (no falloff inside), its edge pixels covered by a count of
// 16 sub-samples each. Below radius 3 our dabs are always hard.
//
// The coverage-mask dab (the pen's) is only half of a stroke: the colour reaches the
// image when the mask is filled through. Its row draws the mask dabs and then fills
// the stroke's rectangle through the mask, and is the one to hold against the hard
// colour dab.
constexpr int kStrokeDabs = 64;
const std::vector<int64_t> kStrokeRadii = {2, 3, 5, 10, 25, 50, 100, 200};

void StrokeCenter(uint64_t stroke, int d, float r, float& x, float& y) {
    x = 112.37f + static_cast<float>(stroke % 7) * 3.0f + static_cast<float>(d) * r / 4.0f;
    y = 512.61f + static_cast<float>((stroke * 13) % 40);
}

// The scattered rows draw the same number of dabs, each at its own place anywhere on a
// 4096 x 4096 surface with its own sub-pixel offset: no dab finds the tiles, rows or
// weights of the one before it in a cache.
constexpr int32_t kScatterSide = 4096;

void ScatteredCenter(uint64_t stroke, int d, float r, float& x, float& y) {
    uint64_t h = (stroke * kStrokeDabs + uint64_t(d) + 1) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    const float span = static_cast<float>(kScatterSide) - 2 * r - 4;
    x = r + 2 + static_cast<float>(h & 0xFFFFFF) / 16777216.0f * span;
    y = r + 2 + static_cast<float>((h >> 24) & 0xFFFFFF) / 16777216.0f * span;
}

void DabCenter(bool scattered, uint64_t stroke, int d, float r, float& x, float& y) {
    if (scattered)
        ScatteredCenter(stroke, d, r, x, y);
    else
        StrokeCenter(stroke, d, r, x, y);
}

void StrokeCounters(benchmark::State& state, double r) {
    state.counters["area"] = benchmark::Counter(kStrokeDabs * kPi * r * r,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dabs"] =
        benchmark::Counter(kStrokeDabs, benchmark::Counter::kIsIterationInvariantRate);
}

// Large strokes need a larger block to stay on it.
int32_t StrokeSide(float r, bool scattered = false) {
    return scattered || r > 50 ? 4096 : kSide;
}

// Arguments: radius, soft edge, scattered centres.
void BM_StrokeColorDab(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    const bool soft = state.range(1) != 0, scattered = state.range(2) != 0;
    TiledImage img;
    img.SetSize(StrokeSide(r, scattered), StrokeSide(r, scattered));
    uint64_t stroke = 0;
    for (auto _ : state) {
        for (int d = 0; d < kStrokeDabs; ++d) {
            float x, y;
            DabCenter(scattered, stroke, d, r, x, y);
            img.DrawDab(0x336699, soft, x, y, r, 0.5f);
        }
        ++stroke;
    }
    StrokeCounters(state, r);
}
BENCHMARK(BM_StrokeColorDab)
    ->ArgsProduct({kStrokeRadii, {0, 1}, {0, 1}})
    ->ArgNames({"r", "soft", "scattered"});

// What memory alone costs the scattered rows: for the same dab centres on the same
// surface (every tile made first), one pixel of each row that the dab covers read and
// written, at its left edge and at its right; nothing else. Scattered dabs cannot be
// faster than this on this machine.
void BM_StrokeScatteredRowsOnly(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    TiledImage img;
    img.SetSize(kScatterSide, kScatterSide);
    for (int32_t ty = 0; ty * TileSize < kScatterSide; ++ty)
        for (int32_t tx = 0; tx * TileSize < kScatterSide; ++tx) img.WritableTile(tx, ty);
    uint64_t stroke = 0;
    for (auto _ : state) {
        for (int d = 0; d < kStrokeDabs; ++d) {
            float x, y;
            ScatteredCenter(stroke, d, r, x, y);
            const int32_t x0 = int32_t(x - r), x1 = int32_t(x + r);
            for (int32_t py = int32_t(y - r); py <= int32_t(y + r); ++py)
                for (const int32_t px : {x0, x1}) {
                    Surface* t = img.WritableTile(TileGrid::TileOf(px), TileGrid::TileOf(py));
                    t->PixelRow(TileGrid::OffsetInTile(py))[TileGrid::OffsetInTile(px)] += 1;
                }
        }
        ++stroke;
    }
    StrokeCounters(state, r);
}
BENCHMARK(BM_StrokeScatteredRowsOnly)->ArgsProduct({kStrokeRadii})->ArgName("r");

void BM_StrokeMaskDabAndFill(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    TiledImage img;
    TiledMask mask;
    img.SetSize(StrokeSide(r), StrokeSide(r));
    mask.SetSize(StrokeSide(r), StrokeSide(r));
    uint64_t stroke = 0;
    for (auto _ : state) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int d = 0; d < kStrokeDabs; ++d) {
            float x, y;
            StrokeCenter(stroke, d, r, x, y);
            mask.DrawChannelDab(255, x, y, r, 0.5f, false);
            if (d == 0) x0 = x, y0 = y;
            x1 = x, y1 = y;
        }
        const int32_t left = static_cast<int32_t>(x0 - r) - 1,
                      top = static_cast<int32_t>(y0 - r) - 1;
        img.FillThroughMask(mask, left, top, static_cast<int32_t>(x1 + r) + 2 - left,
                            static_cast<int32_t>(y1 + r) + 2 - top, 0x336699);
        ++stroke;
    }
    StrokeCounters(state, r);
}
BENCHMARK(BM_StrokeMaskDabAndFill)->ArgsProduct({kStrokeRadii})->ArgName("r");

#ifdef BRISOLAN_HAVE_LIBMYPAINT
// hardness 0.5 matches our soft dab, 1.0 our hard one (see above).
void BM_StrokeLibMyPaint(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    const float hardness = state.range(1) != 0 ? 0.5f : 1.0f;
    const bool scattered = state.range(2) != 0;
    omp_set_num_threads(1);
    MyPaintFixedTiledSurface* surface =
        mypaint_fixed_tiled_surface_new(StrokeSide(r, scattered), StrokeSide(r, scattered));
    MyPaintSurface* s = mypaint_fixed_tiled_surface_interface(surface);
    uint64_t stroke = 0;
    for (auto _ : state) {
        mypaint_surface_begin_atomic(s);
        for (int d = 0; d < kStrokeDabs; ++d) {
            float x, y;
            DabCenter(scattered, stroke, d, r, x, y);
            mypaint_surface_draw_dab(s, x, y, r, 0.2f, 0.4f, 0.6f, 0.5f, hardness, 1.0f, 1.0f, 0.0f,
                                     0.0f, 0.0f);
        }
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(s, &roi);
        ++stroke;
    }
    mypaint_surface_unref(s);
    StrokeCounters(state, r);
}
BENCHMARK(BM_StrokeLibMyPaint)
    ->ArgsProduct({kStrokeRadii, {0, 1}, {0, 1}})
    ->ArgNames({"r", "soft", "scattered"});
#endif

// Thin-pen spans: short runs at sub-pixel ends, both directions.
void BM_BlockSpans(benchmark::State& state) {
    TiledMask mask;
    mask.SetSize(kSide, kSide);
    std::mt19937 rng(1);
    std::vector<float> a(4096), len(4096);
    std::vector<int32_t> line(4096);
    for (size_t j = 0; j < a.size(); ++j) {
        a[j] = 100 + std::uniform_real_distribution<float>(0, 800)(rng);
        len[j] = std::uniform_real_distribution<float>(0.2f, 4.0f)(rng);
        line[j] = 100 + static_cast<int32_t>(rng() % 800);
    }
    size_t j = 0;
    for (auto _ : state) {
        const size_t k = j++ & 4095;
        if (k & 1)
            mask.DrawChannelSpanH(line[k], 255, a[k], a[k] + len[k], 0.8f);
        else
            mask.DrawChannelSpanV(line[k], 255, a[k], a[k] + len[k], 0.8f);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlockSpans);

void RandomSource(TiledImage& img) {
    std::mt19937 rng(3);
    img.SetSize(kSide, kSide);
    for (int32_t ty = 0; ty * TileSize < kSide; ++ty)
        for (int32_t tx = 0; tx * TileSize < kSide; ++tx) {
            Surface* t = img.WritableTile(tx, ty);
            for (int32_t y = 0; y < TileSize; ++y)
                for (int32_t x = 0; x < TileSize; ++x) t->PixelRow(y)[x] = rng();
        }
}

void BM_BlockDrawBlurDab(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    const int32_t k = static_cast<int32_t>(state.range(1));
    TiledImage source, dst;
    RandomSource(source);
    dst.SetSize(kSide, kSide);
    uint64_t i = 0;
    for (auto _ : state) {
        float x, y;
        Center(i++, x, y);
        dst.DrawBlurDab(source, k, x, y, r);
    }
    DabCounters(state, r);
}
BENCHMARK(BM_BlockDrawBlurDab)->ArgsProduct({{12, 200}, {1, 5, 50, 200}})->ArgNames({"r", "k"});

// The direct (2k+1)² sum per pixel, for scale.
void BM_BlockDrawBlurDabReference(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    const int32_t k = static_cast<int32_t>(state.range(1));
    TiledImage source, dst;
    RandomSource(source);
    dst.SetSize(kSide, kSide);
    uint64_t i = 0;
    for (auto _ : state) {
        float x, y;
        Center(i++, x, y);
        reference::DrawBlurDab(dst, source, k, x, y, r);
    }
    DabCounters(state, r);
}
BENCHMARK(BM_BlockDrawBlurDabReference)
    ->ArgsProduct({{12}, {1, 5, 50}})
    ->ArgNames({"r", "k"})
    ->Unit(benchmark::kMillisecond);

// Polygons on a 5000 x 5000 mask: a star of n points (radii alternating 2400 and 1200,
// so central rows cross about n/2 edges) and, for the record size, also a circle of n
// points (two crossings per row).
std::vector<IntPoint> Polygon(int32_t n, bool star) {
    std::vector<IntPoint> pts;
    for (int32_t i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n, rad = (!star || i % 2 == 0) ? 2400 : 1200;
        pts.push_back({static_cast<int32_t>(2500 + rad * std::cos(t)),
                       static_cast<int32_t>(2500 + rad * std::sin(t))});
    }
    return pts;
}

void BM_BlockFillPolygon(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const std::vector<IntPoint> pts = Polygon(n, state.range(1) != 0);
    TiledMask mask;
    mask.SetSize(5000, 5000);
    for (auto _ : state) mask.FillPolygon(pts.data(), n);
}
BENCHMARK(BM_BlockFillPolygon)
    ->Args({4, 0})
    ->Args({1000, 1})
    ->Args({65535, 0})
    ->Args({65535, 1})
    ->ArgNames({"n", "star"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
