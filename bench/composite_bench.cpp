// Throughput of the surface compositing kernels in pixels per second (items/s), on a
// 64 x 64 tile (in cache, as composition walks the tiled image) and on a 1920 x 1080
// area (memory-bound). The multiply kernel at opacity 255 should reach 8 G pixels a second
// on a tile, beside the plain copy of the same pixels as the ceiling. MultiplyRectTo takes
// the widest form the processor has; the "Sse2", "Avx2" and "Avx512" rows run each form on
// the same tile (skipped where the processor lacks it), the "Ref" rows the scalar table
// kernels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "pixels/composite_rows.h"
#include "pixels/surface.h"

namespace brisolan {
namespace {

enum class Op {
    Copy,
    Blend,
    Add,
    Subtract,
    Multiply,
    Mask,
    MultiplyRef,
    AddRef,
    BlendRef,
    MultiplySse2,
    MultiplyAvx2,
    MultiplyAvx512
};

struct Area {
    int32_t w, h;
};
constexpr Area kTile{64, 64};
constexpr Area kFullHd{1920, 1080};

void Randomize(Surface& t, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) t.PixelRow(y)[x] = rng() | 0xFF000000u;
}

void BM_Composite(benchmark::State& state, Op op, uint8_t opacity, Area area) {
    if ((op == Op::MultiplyAvx2 && !composite::CpuHasAvx2()) ||
        (op == Op::MultiplyAvx512 && !composite::CpuHasAvx512())) {
        state.SkipWithError("the processor lacks these instructions");
        return;
    }
    Surface src, dst;
    Plane mask;
    src.SetSize(area.w, area.h);
    dst.SetSize(area.w, area.h);
    Randomize(src, 1);
    Randomize(dst, 2);
    if (op == Op::Mask) {
        mask.SetSize(area.w, area.h);
        std::mt19937 rng(3);
        for (int y = 0; y < area.h; ++y)
            for (int x = 0; x < area.w; ++x) mask.Row(y)[x] = static_cast<uint8_t>(rng());
    }
    const auto rows = [&](auto fn) {
        for (int32_t y = 0; y < area.h; ++y) fn(dst.PixelRow(y), src.PixelRow(y), area.w);
    };
    for (auto _ : state) {
        switch (op) {
            case Op::Copy:
                src.CopyRectTo(dst, 0, 0, area.w, area.h, 0, 0);
                break;
            case Op::Blend:
                src.BlendRectTo(dst, 0, 0, area.w, area.h, 0, 0, opacity);
                break;
            case Op::Add:
                src.AddRectTo(dst, 0, 0, area.w, area.h, 0, 0, opacity);
                break;
            case Op::Subtract:
                src.SubtractRectTo(dst, 0, 0, area.w, area.h, 0, 0, opacity);
                break;
            case Op::Multiply:
                src.MultiplyRectTo(dst, 0, 0, area.w, area.h, 0, 0, opacity);
                break;
            case Op::Mask:
                dst.FillRectThroughMask(mask, 0, 0, area.w, area.h, 0, 0, 0x00336699);
                break;
            case Op::MultiplyRef:
                rows([&](uint32_t* d, const uint32_t* s, int32_t n) {
                    composite::MultiplyRowRef(d, s, n, opacity);
                });
                break;
            case Op::AddRef:
                rows([&](uint32_t* d, const uint32_t* s, int32_t n) {
                    composite::AddRowRef(d, s, n, opacity);
                });
                break;
            case Op::BlendRef:
                rows([&](uint32_t* d, const uint32_t* s, int32_t n) {
                    composite::BlendRowRef(d, s, n, opacity);
                });
                break;
            // One run over the whole area, as MultiplyRectTo passes a whole tile.
            case Op::MultiplySse2:
                composite::MultiplyRowSse2(dst.PixelRow(area.h - 1), src.PixelRow(area.h - 1),
                                           area.w * area.h, opacity);
                break;
            case Op::MultiplyAvx2:
                composite::MultiplyRowAvx2(dst.PixelRow(area.h - 1), src.PixelRow(area.h - 1),
                                           area.w * area.h, opacity);
                break;
            case Op::MultiplyAvx512:
                composite::MultiplyRowAvx512(dst.PixelRow(area.h - 1), src.PixelRow(area.h - 1),
                                             area.w * area.h, opacity);
                break;
        }
        benchmark::DoNotOptimize(dst.Pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{area.w} * area.h);
}

#define COMPOSITE_BENCH(name, op, opacity)                              \
    BENCHMARK_CAPTURE(BM_Composite, name##_tile64, op, opacity, kTile); \
    BENCHMARK_CAPTURE(BM_Composite, name##_1920x1080, op, opacity, kFullHd)

COMPOSITE_BENCH(Copy, Op::Copy, 255);
COMPOSITE_BENCH(Blend255, Op::Blend, 255);
COMPOSITE_BENCH(Blend128, Op::Blend, 128);
COMPOSITE_BENCH(Add255, Op::Add, 255);
COMPOSITE_BENCH(Add128, Op::Add, 128);
COMPOSITE_BENCH(Subtract255, Op::Subtract, 255);
COMPOSITE_BENCH(Subtract128, Op::Subtract, 128);
COMPOSITE_BENCH(Multiply255, Op::Multiply, 255);
COMPOSITE_BENCH(Multiply128, Op::Multiply, 128);
COMPOSITE_BENCH(FillThroughMask, Op::Mask, 0);
COMPOSITE_BENCH(Multiply255Ref, Op::MultiplyRef, 255);
COMPOSITE_BENCH(Multiply128Ref, Op::MultiplyRef, 128);
COMPOSITE_BENCH(Add128Ref, Op::AddRef, 128);
COMPOSITE_BENCH(Blend128Ref, Op::BlendRef, 128);
BENCHMARK_CAPTURE(BM_Composite, Multiply255Sse2_tile64, Op::MultiplySse2, 255, kTile);
BENCHMARK_CAPTURE(BM_Composite, Multiply255Avx2_tile64, Op::MultiplyAvx2, 255, kTile);
BENCHMARK_CAPTURE(BM_Composite, Multiply255Avx512_tile64, Op::MultiplyAvx512, 255, kTile);

// A whole 5000 x 5000 plane multiplied at opacity 255 into another (memory-bound: the
// blend reads two planes and writes one), beside what the memory allows for the same
// traffic: an in-place add of the same two planes (d += s per 32-bit lane) and, for
// scale, a memcpy (reads one, writes one). Target: the multiply at least 0.9 of the add's
// speed, each in the same instructions: "Multiply255" is the kernel MultiplyRectTo picks
// (the widest form the processor has), "AddInPlace" the add in that same form; the
// "Avx2" and "Avx512" rows run both in one form each (skipped where the processor lacks
// it). Every row's label names the kernel that ran.
constexpr int32_t kPlaneSide = 5000;

Surface& LargePlane(int which) {
    static std::unique_ptr<Surface> planes[2];
    if (!planes[which]) {
        planes[which] = std::make_unique<Surface>();
        planes[which]->SetSize(kPlaneSide, kPlaneSide);
        Randomize(*planes[which], 10 + which);
    }
    return *planes[which];
}

#if defined(__SSE2__)
__attribute__((target("avx2"))) void AddInPlaceAvx2(uint32_t* d, const uint32_t* s, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_add_epi32(dv, sv));
    }
    for (; i < n; ++i) d[i] += s[i];
}

__attribute__((target("avx512f"))) void AddInPlaceAvx512(uint32_t* d, const uint32_t* s,
                                                         int64_t n) {
    int64_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_si512(d + i,
                            _mm512_add_epi32(_mm512_loadu_si512(d + i), _mm512_loadu_si512(s + i)));
    for (; i < n; ++i) d[i] += s[i];
}
#endif

enum class Form { Picked, Avx2, Avx512 };

// The form of the multiply that MultiplyRectTo runs at opacity 255.
Form PickedForm() {
    if (composite::CpuHasAvx512()) return Form::Avx512;
    if (composite::CpuHasAvx2()) return Form::Avx2;
    return Form::Picked;  // SSE2 or the plain loop
}

const char* FormName(Form form) {
    switch (form) {
        case Form::Avx512:
            return "avx512";
        case Form::Avx2:
            return "avx2";
        case Form::Picked:
            break;
    }
#if defined(__SSE2__)
    return "sse2";
#else
    return "plain";
#endif
}

bool Supported(Form form) {
    return (form != Form::Avx2 || composite::CpuHasAvx2()) &&
           (form != Form::Avx512 || composite::CpuHasAvx512());
}

void AddInPlace(Form form, uint32_t* d, const uint32_t* s, int64_t n) {
#if defined(__SSE2__)
    if (form == Form::Avx512) return AddInPlaceAvx512(d, s, n);
    if (form == Form::Avx2) return AddInPlaceAvx2(d, s, n);
    for (int64_t i = 0; i + 4 <= n; i += 4) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi32(dv, sv));
    }
    for (int64_t i = n & ~int64_t{3}; i < n; ++i) d[i] += s[i];
#else
    for (int64_t i = 0; i < n; ++i) d[i] += s[i];
#endif
}

enum class PlaneOp { Multiply255, AddInPlace, Memcpy };

void BM_Plane5000(benchmark::State& state, PlaneOp op, Form chosen) {
    const Form form = chosen == Form::Picked ? PickedForm() : chosen;
    if (!Supported(form)) {
        state.SkipWithError("the processor lacks these instructions");
        return;
    }
    const Surface& src = LargePlane(0);
    Surface& dst = LargePlane(1);
    const int64_t n = int64_t{kPlaneSide} * kPlaneSide;
    uint32_t* d = dst.PixelRow(kPlaneSide - 1);  // rows are bottom-up: the buffer's start
    const uint32_t* s = src.PixelRow(kPlaneSide - 1);
    for (auto _ : state) {
        switch (op) {
            case PlaneOp::Multiply255:
                if (chosen == Form::Picked)
                    src.MultiplyRectTo(dst, 0, 0, kPlaneSide, kPlaneSide, 0, 0, 255);
                else if (form == Form::Avx2)
                    composite::MultiplyRowAvx2(d, s, int32_t(n), 255);
                else
                    composite::MultiplyRowAvx512(d, s, int32_t(n), 255);
                break;
            case PlaneOp::AddInPlace:
                AddInPlace(form, d, s, n);
                break;
            case PlaneOp::Memcpy:
                std::memcpy(d, s, static_cast<size_t>(n) * 4);
                break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * n * 4);  // one plane's bytes
    if (op != PlaneOp::Memcpy) state.SetLabel(FormName(form));
}
BENCHMARK_CAPTURE(BM_Plane5000, Multiply255, PlaneOp::Multiply255, Form::Picked)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plane5000, AddInPlace, PlaneOp::AddInPlace, Form::Picked)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plane5000, Multiply255Avx2, PlaneOp::Multiply255, Form::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plane5000, AddInPlaceAvx2, PlaneOp::AddInPlace, Form::Avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plane5000, Multiply255Avx512, PlaneOp::Multiply255, Form::Avx512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plane5000, AddInPlaceAvx512, PlaneOp::AddInPlace, Form::Avx512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Plane5000, Memcpy, PlaneOp::Memcpy, Form::Picked)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisolan
