// Surface drawing, resampling, view rendering and picture files.
//
// The view: a 1280 x 1000 window onto a 5000 x 5000 paper, at the zoom the user sees
// (zoom 25 % shows 4 paper pixels per screen pixel, 400 % one paper pixel as 4 x 4),
// unrotated and turned by 0.3 rad. Targets:
//  - unrotated at 100 % no less than half the speed of BM_PlainCopy (the same pixels
//    copied row by row);
//  - rotated no more than 2x the unrotated view at the same zoom.
// A large rotated view is drawn on up to four cores (as many as the process may use),
// so the view figures are wall-clock times: run them on the cores they use (four;
// scripts/bench-report does). Reported as items_per_second = screen pixels per second
// (Mpx/s after dividing by 1e6).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/row_bands.h"
#include "files/image_files.h"
#include "pixels/surface.h"

namespace brisolan {
namespace {

constexpr int32_t kViewW = 1280, kViewH = 1000;

// One 5000 x 5000 paper with some structure, made once.
const Surface& Paper() {
    static const std::unique_ptr<Surface> paper = [] {
        auto s = std::make_unique<Surface>();
        s->SetSize(5000, 5000);
        for (int32_t y = 0; y < 5000; ++y) {
            uint32_t* row = s->PixelRow(y);
            for (int32_t x = 0; x < 5000; ++x)
                row[x] = 0xFF000000u | static_cast<uint32_t>((x * 3) & 255) << 16 |
                         static_cast<uint32_t>((y * 5) & 255) << 8 |
                         static_cast<uint32_t>(((x / 40 + y / 40) & 1) * 200);
        }
        return s;
    }();
    return *paper;
}

// The reference: the pixels that BM_ViewRender shows at 100 %, copied from the paper
// row by row (the view is centred on (2500.5, 2500.5): its top-left is (1860, 2000)).
void BM_PlainCopy(benchmark::State& state) {
    const Surface& paper = Paper();
    Surface view;
    view.SetSize(kViewW, kViewH);
    for (auto _ : state) {
        for (int32_t y = 0; y < kViewH; ++y)
            std::memcpy(view.PixelRow(y), paper.PixelRow(y + 2000) + 1860, kViewW * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kViewW * kViewH);
}
BENCHMARK(BM_PlainCopy);

// The same paper with every pixel holding the number of the 64-byte line it lies in
// (rows of 5000 pixels, 16 pixels a line; A = 255 tells it from the desk).
const Surface& LineNumbers() {
    static const std::unique_ptr<Surface> paper = [] {
        auto s = std::make_unique<Surface>();
        s->SetSize(5000, 5000);
        for (int32_t y = 0; y < 5000; ++y) {
            uint32_t* row = s->PixelRow(y);
            for (int32_t x = 0; x < 5000; ++x)
                row[x] = 0xFF000000u | static_cast<uint32_t>((int64_t{y} * 5000 + x) / 16);
        }
        return s;
    }();
    return *paper;
}

// The distinct 64-byte lines of the paper one view reads, as line numbers in address
// order: a rotated view at a zoom below 100 % reads about one line per screen pixel, an
// unrotated one a quarter of that.
std::vector<uint32_t> LinesOfView(float angle, float scale) {
    Surface view;
    view.SetSize(kViewW, kViewH);
    LineNumbers().DrawTransformedTo(view, 2500.5f, 2500.5f, angle, scale);
    std::vector<uint32_t> lines;
    for (int32_t y = 0; y < kViewH; ++y)
        for (int32_t x = 0; x < kViewW; ++x)
            if (const uint32_t v = view.GetPixel(x, y); v >> 24 == 0xFF)
                lines.push_back(v & 0xFFFFFF);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

double LinesRead(float angle, float scale) {
    return double(LinesOfView(angle, scale).size());
}

// Args: zoom in percent, angle in milliradians.
void BM_ViewRender(benchmark::State& state) {
    const Surface& paper = Paper();
    const float scale = 100.0f / static_cast<float>(state.range(0));  // paper px per screen px
    const float angle = static_cast<float>(state.range(1)) / 1000.0f;
    Surface view;
    view.SetSize(kViewW, kViewH);
    for (auto _ : state) {
        paper.DrawTransformedTo(view, 2500.5f, 2500.5f, angle, scale);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kViewW * kViewH);
    // Rotated views draw in bands on up to four of the cores the run may use.
    state.counters["threads"] = angle != 0 ? UsableCores(4) : 1;
    const double lines = LinesRead(angle, scale);
    state.counters["lines_MB"] = lines * 64 / 1e6;
    state.counters["lines_B/s"] =
        benchmark::Counter(lines * 64, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ViewRender)
    ->ArgNames({"zoom%", "mrad"})
    ->ArgsProduct({{25, 100, 400}, {0, 300}})
    ->UseRealTime();

// What memory alone costs a view: one word read from each paper line that the view at
// these arguments reads, in address order (the order a hardware prefetcher serves
// best), and nothing else. A view whose time is close to this one's is bound by memory;
// the ratio of two of these is the least ratio of the two views' times on this machine.
void BM_ViewLinesOnly(benchmark::State& state) {
    const Surface& paper = Paper();
    const float scale = 100.0f / static_cast<float>(state.range(0));
    const float angle = static_cast<float>(state.range(1)) / 1000.0f;
    std::vector<const uint32_t*> words;
    for (const uint32_t line : LinesOfView(angle, scale)) {
        const int64_t first = int64_t{line} * 16;  // the line's first pixel, as labelled
        words.push_back(paper.PixelRow(int32_t(first / 5000)) + first % 5000);
    }
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const uint32_t* w : words) sum += *w;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lines_MB"] = double(words.size()) * 64 / 1e6;
    state.counters["lines_B/s"] = benchmark::Counter(double(words.size()) * 64,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ViewLinesOnly)->ArgNames({"zoom%", "mrad"})->Args({25, 0})->Args({25, 300});

void BM_Shrink5000To200(benchmark::State& state) {
    const Surface& paper = Paper();
    Surface small;
    small.SetSize(200, 200);
    for (auto _ : state) {
        paper.ShrinkTo(small);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 5000 * 5000);
}
BENCHMARK(BM_Shrink5000To200)->Unit(benchmark::kMillisecond);

void BM_Resample5000To2500(benchmark::State& state) {
    const Surface& paper = Paper();
    Surface half;
    half.SetSize(2500, 2500);
    for (auto _ : state) {
        paper.ResampleTo(half);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2500 * 2500);
}
BENCHMARK(BM_Resample5000To2500)->Unit(benchmark::kMillisecond);

void BM_RotateRight5000(benchmark::State& state) {
    const Surface& paper = Paper();
    Surface turned;
    turned.SetSize(5000, 5000);
    for (auto _ : state) {
        paper.RotateRightTo(turned);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 5000 * 5000);
}
BENCHMARK(BM_RotateRight5000)->Unit(benchmark::kMillisecond);

void BM_JpegEncode5000(benchmark::State& state) {
    const Surface& paper = Paper();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        EncodeJPEG(paper, 80, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 5000 * 5000);
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_JpegEncode5000)->Unit(benchmark::kMillisecond);

void BM_JpegDecode5000(benchmark::State& state) {
    std::vector<uint8_t> file;
    EncodeJPEG(Paper(), 80, file);
    Surface picture;
    for (auto _ : state) {
        if (DecodeJPEG(picture, file.data(), file.size()) != ImageResult::Ok)
            state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 5000 * 5000);
}
BENCHMARK(BM_JpegDecode5000)->Unit(benchmark::kMillisecond);

void BM_BmpEncode5000(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) {
        EncodeBMP(Paper(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 5000 * 5000);
}
BENCHMARK(BM_BmpEncode5000)->Unit(benchmark::kMillisecond);

void BM_DrawLines(benchmark::State& state) {
    Surface s;
    s.SetSize(1024, 1024);
    const bool aa = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            s.DrawLine(0x00FF8040, aa, 3.5f, static_cast<float>(i * 16), 1020.25f,
                       static_cast<float>(1023 - i * 16));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 1018);
}
BENCHMARK(BM_DrawLines)->ArgName("aa")->Arg(0)->Arg(1);

void BM_DrawDab(benchmark::State& state) {
    Surface s;
    s.SetSize(512, 512);
    const float radius = static_cast<float>(state.range(0));
    for (auto _ : state) {
        s.DrawDab(0x00336699, true, 256.3f, 255.7f, radius, 0.8f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawDab)->ArgName("radius")->Arg(4)->Arg(40)->Arg(200);

}  // namespace
}  // namespace brisolan
