// Drawing, resampling and view rendering on Surface: lines, rectangles, box reduction,
// 4 x 4 resampling, quarter turns, the rotated and scaled view, and dabs.
//
// Resampling and the turns change canvas content (peers replay them), so they are
// integer-exact. Lines, dabs and the view are display only but follow the same fixed
// point rules. Fixed-point walks and sums are 64-bit and every walk is clipped to the
// surface before it starts: huge or hostile coordinates neither wrap back onto the
// surface nor cost time, and wherever 32-bit arithmetic did not overflow the pixels are
// the same.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/numeric.h"
#include "base/row_bands.h"
#include "pixels/composite_rows.h"
#include "pixels/surface.h"
#include "pixels/view_kernels.h"

namespace brisolan {
namespace view_kernels {

// One rotated run of the view: n Dest pixels from source position (px, py) in 16.16,
// stepping (ux, uy); every position is on the paper, whose sides are at most 16384,
// so positions stay below 2^30 and whole coordinates fit in 16 bits. The vector forms
// get the source offsets (y * stride + x) of several pixels from one multiply-add of
// 16-bit halves; all forms read the same pixels.
void RotatedRunScalar(const uint32_t* top, intptr_t stride, uint32_t px, uint32_t py, uint32_t ux,
                      uint32_t uy, uint32_t* o, int64_t n) {
    for (int64_t k = 0; k < n; ++k, px += ux, py += uy)
        o[k] = top[static_cast<intptr_t>(py >> 16) * stride + static_cast<intptr_t>(px >> 16)];
}

#if defined(__SSE2__)
// Low half of each lane: the row stride (-width, at least -16384); high half: 1.
inline int32_t OffsetFactors(intptr_t stride) {
    return static_cast<int32_t>(0x10000u | (static_cast<uint32_t>(stride) & 0xFFFFu));
}

void RotatedRunSse2(const uint32_t* top, intptr_t stride, uint32_t px, uint32_t py, uint32_t ux,
                    uint32_t uy, uint32_t* o, int64_t n) {
    int64_t k = 0;
    if (n >= 8) {
        __m128i vx =
            _mm_setr_epi32(static_cast<int32_t>(px), static_cast<int32_t>(px + ux),
                           static_cast<int32_t>(px + 2 * ux), static_cast<int32_t>(px + 3 * ux));
        __m128i vy =
            _mm_setr_epi32(static_cast<int32_t>(py), static_cast<int32_t>(py + uy),
                           static_cast<int32_t>(py + 2 * uy), static_cast<int32_t>(py + 3 * uy));
        const __m128i stepX = _mm_set1_epi32(static_cast<int32_t>(4 * ux));
        const __m128i stepY = _mm_set1_epi32(static_cast<int32_t>(4 * uy));
        const __m128i whole = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
        const __m128i factors = _mm_set1_epi32(OffsetFactors(stride));
        alignas(16) int32_t off[8];
        // Each lane: x in the high 16 bits, y in the low 16 bits.
        const auto offsets = [&](__m128i x, __m128i y) {
            return _mm_madd_epi16(_mm_or_si128(_mm_and_si128(x, whole), _mm_srli_epi32(y, 16)),
                                  factors);
        };
        for (; k + 8 <= n; k += 8) {
            _mm_store_si128(reinterpret_cast<__m128i*>(off), offsets(vx, vy));
            vx = _mm_add_epi32(vx, stepX);
            vy = _mm_add_epi32(vy, stepY);
            _mm_store_si128(reinterpret_cast<__m128i*>(off + 4), offsets(vx, vy));
            vx = _mm_add_epi32(vx, stepX);
            vy = _mm_add_epi32(vy, stepY);
            for (int i = 0; i < 8; ++i) o[k + i] = top[off[i]];
        }
        px += static_cast<uint32_t>(k) * ux;
        py += static_cast<uint32_t>(k) * uy;
    }
    RotatedRunScalar(top, stride, px, py, ux, uy, o + k, n - k);
}

// With AVX2 the eight pixels come from one gather.
constexpr uint32_t kAhead = 32;
__attribute__((target("avx2"))) void RotatedRunAvx2(const uint32_t* top, intptr_t stride,
                                                    uint32_t px, uint32_t py, uint32_t ux,
                                                    uint32_t uy, uint32_t* o, int64_t n) {
    int64_t k = 0;
    if (n >= 8) {
        alignas(32) int32_t lx[8], ly[8];
        for (int i = 0; i < 8; ++i) {
            lx[i] = static_cast<int32_t>(px + static_cast<uint32_t>(i) * ux);
            ly[i] = static_cast<int32_t>(py + static_cast<uint32_t>(i) * uy);
        }
        __m256i vx = _mm256_load_si256(reinterpret_cast<const __m256i*>(lx));
        __m256i vy = _mm256_load_si256(reinterpret_cast<const __m256i*>(ly));
        const __m256i stepX = _mm256_set1_epi32(static_cast<int32_t>(8 * ux));
        const __m256i stepY = _mm256_set1_epi32(static_cast<int32_t>(8 * uy));
        const __m256i whole = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
        const __m256i factors = _mm256_set1_epi32(OffsetFactors(stride));
        const int* base = reinterpret_cast<const int*>(top);
        // When the view steps over several source pixels at once, nearly every pixel
        // is a cache miss in another row: ask for the pixels of a later group early.
        const int64_t sx = static_cast<int32_t>(ux), sy = static_cast<int32_t>(uy);
        const bool sparse = (sx < 0 ? -sx : sx) + (sy < 0 ? -sy : sy) >= 2 * 65536;
        const __m256i aheadX = _mm256_set1_epi32(static_cast<int32_t>(kAhead * ux));
        const __m256i aheadY = _mm256_set1_epi32(static_cast<int32_t>(kAhead * uy));
        alignas(32) int32_t later[8];
        for (; k + 8 <= n; k += 8) {
            const __m256i off = _mm256_madd_epi16(
                _mm256_or_si256(_mm256_and_si256(vx, whole), _mm256_srli_epi32(vy, 16)), factors);
            if (sparse && k + kAhead + 8 <= n) {
                const __m256i lx = _mm256_add_epi32(vx, aheadX), ly = _mm256_add_epi32(vy, aheadY);
                _mm256_store_si256(reinterpret_cast<__m256i*>(later),
                                   _mm256_madd_epi16(_mm256_or_si256(_mm256_and_si256(lx, whole),
                                                                     _mm256_srli_epi32(ly, 16)),
                                                     factors));
                for (int i = 0; i < 8; ++i)
                    _mm_prefetch(reinterpret_cast<const char*>(top + later[i]), _MM_HINT_T0);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + k),
                                _mm256_i32gather_epi32(base, off, 4));
            vx = _mm256_add_epi32(vx, stepX);
            vy = _mm256_add_epi32(vy, stepY);
        }
        _mm256_zeroupper();
        px += static_cast<uint32_t>(k) * ux;
        py += static_cast<uint32_t>(k) * uy;
    }
    RotatedRunScalar(top, stride, px, py, ux, uy, o + k, n - k);
}
#endif

void RotatedRun(const uint32_t* top, intptr_t stride, uint32_t px, uint32_t py, uint32_t ux,
                uint32_t uy, uint32_t* o, int64_t n) {
#if defined(__SSE2__)
    if (composite::CpuHasAvx2())
        RotatedRunAvx2(top, stride, px, py, ux, uy, o, n);
    else
        RotatedRunSse2(top, stride, px, py, ux, uy, o, n);
#else
    RotatedRunScalar(top, stride, px, py, ux, uy, o, n);
#endif
}

}  // namespace view_kernels

namespace {

using view_kernels::RotatedRun;

using i128 = __int128;

constexpr int64_t kOne = 65536;  // 1.0 in 16.16

// Rotated views of at least this many pixels are drawn on up to kViewCores cores.
constexpr int64_t kBandedViewPixels = 256 * 1024;
constexpr int kViewCores = 4;

// a + k * step without overflow, held within +-2^62: beyond that a walk with steps
// below 2^16 stays off every surface for longer than any walk lasts.
int64_t StepsFrom(int64_t a, int64_t k, int64_t step) {
    i128 v = static_cast<i128>(a) + static_cast<i128>(k) * step;
    const i128 lim = static_cast<i128>(1) << 62;
    return static_cast<int64_t>(std::clamp(v, -lim, lim));
}

template <typename T>
T FloorDiv(T a, T d) {
    T q = a / d;
    if (a % d != 0 && ((a < 0) != (d < 0))) --q;
    return q;
}

template <typename T>
T CeilDiv(T a, T d) {
    T q = a / d;
    if (a % d != 0 && ((a < 0) == (d < 0))) ++q;
    return q;
}

// Narrows [lo, hi] to the k for which 0 <= P + k * D < limit; empty gives lo > hi.
// Exact for every value: 128-bit quotients where 64 bits could overflow.
template <typename T>
void NarrowToRangeIn(int64_t P, int64_t D, int64_t limit, int64_t& lo, int64_t& hi) {
    const T a = -static_cast<T>(P);             // k * D >= a
    const T b = static_cast<T>(limit) - 1 - P;  // k * D <= b
    const T kmin = D > 0 ? CeilDiv<T>(a, D) : CeilDiv<T>(b, D);
    const T kmax = D > 0 ? FloorDiv<T>(b, D) : FloorDiv<T>(a, D);
    if (kmin > lo) lo = static_cast<int64_t>(std::min<T>(kmin, static_cast<T>(hi) + 1));
    if (kmax < hi) hi = static_cast<int64_t>(std::max<T>(kmax, static_cast<T>(lo) - 1));
}

void NarrowToRange(int64_t P, int64_t D, int64_t limit, int64_t& lo, int64_t& hi) {
    if (D == 0) {
        if (P < 0 || P >= limit) hi = lo - 1;
        return;
    }
    constexpr int64_t kSmall = int64_t{1} << 40;
    if (P > -kSmall && P < kSmall && limit < kSmall)
        NarrowToRangeIn<int64_t>(P, D, limit, lo, hi);
    else
        NarrowToRangeIn<i128>(P, D, limit, lo, hi);
}

uint8_t ClampAlpha(int64_t a) {
    return static_cast<uint8_t>(std::clamp<int64_t>(a, 0, 255));
}

// One straight walk of a line: major positions First..Last (already clipped to the
// surface), the 16.16 minor value at First, and its step.
struct LineWalk {
    bool xMajor = true;
    int64_t first = 0;
    int64_t last = -1;
    int64_t skipped = 0;  // major positions cut off before First
    int64_t minor = 0;
    int64_t step = 0;
    double extent = 0;  // major extent (end minus start) as a value
    bool fromFirstPoint = true;
};

// Sets up the walk from the end with the smaller major coordinate. The slope, the start
// and each truncation are taken in double from the single-precision arguments.
LineWalk PlanLine(float X0, float Y0, float X1, float Y1, int32_t width, int32_t height) {
    LineWalk w;
    const double dx = std::fabs(static_cast<double>(X0) - X1);
    const double dy = std::fabs(static_cast<double>(Y0) - Y1);
    w.xMajor = dx > dy;
    // Major and minor coordinates of both ends.
    double ma0 = w.xMajor ? X0 : Y0, mi0 = w.xMajor ? Y0 : X0;
    double ma1 = w.xMajor ? X1 : Y1, mi1 = w.xMajor ? Y1 : X1;
    w.fromFirstPoint = !(ma1 < ma0);
    if (!w.fromFirstPoint) {
        std::swap(ma0, ma1);
        std::swap(mi0, mi1);
    }
    w.extent = ma1 - ma0;
    w.step = w.extent == 0 ? 0 : TruncToInt64((mi1 - mi0) / (w.extent + 1) * kOne);
    // Held within +-2^62 so that the differences below cannot overflow.
    constexpr int64_t kFar = int64_t{1} << 62;
    const int64_t start = std::clamp(TruncToInt64(ma0), -kFar, kFar);
    const int64_t end = std::clamp(TruncToInt64(ma1), -kFar, kFar);
    const int64_t size = w.xMajor ? width : height;
    w.first = std::max<int64_t>(start, 0);
    w.last = std::min<int64_t>(end, size - 1);
    w.skipped = w.first - start;
    w.minor = StepsFrom(TruncToInt64(mi0 * kOne), w.skipped, w.step);
    return w;
}

// The single-precision opacity after steps increments of inc from start, as the walk
// would have added them one by one (a closed form only for absurdly long skips).
float FadeAfter(float start, float inc, int64_t steps) {
    if (steps > (int64_t{1} << 20))
        return static_cast<float>(start + static_cast<double>(inc) * steps);
    float e = start;
    for (int64_t i = 0; i < steps; ++i) e += inc;
    return e;
}

// Source pixel address of (x, y) from the top row's address: rows are bottom-up.
inline const uint32_t* SourceAt(const uint32_t* top, int64_t width, int64_t x, int64_t y) {
    return top - y * width + x;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Lines

void Surface::DrawLine(uint32_t color, bool antiAlias, float X0, float Y0, float X1, float Y1) {
    const LineWalk w = PlanLine(X0, Y0, X1, Y1, width_, height_);
    const int64_t minorSize = w.xMajor ? height_ : width_;
    int64_t minor = w.minor;
    for (int64_t p = w.first; p <= w.last; ++p, minor += w.step) {
        // A negative minor value lies off the surface (it was an unsigned 32-bit
        // value), and so do both pixels of the anti-aliased pair.
        if (minor < 0) continue;
        const int64_t m = minor >> 16;
        const int32_t f = static_cast<int32_t>((minor & 0xFFFF) >> 8);
        const auto put = [&](int64_t mm, uint8_t alpha) {
            if (mm >= minorSize) return;
            if (w.xMajor)
                BlendPixel(static_cast<int32_t>(p), static_cast<int32_t>(mm), color, alpha);
            else
                BlendPixel(static_cast<int32_t>(mm), static_cast<int32_t>(p), color, alpha);
        };
        if (!antiAlias) {
            put(m, 255);
        } else {
            put(m, static_cast<uint8_t>(255 - f));
            put(m + 1, static_cast<uint8_t>(f));
        }
    }
}

void Surface::DrawFadingLine(uint32_t color, bool antiAlias, float X0, float Y0, float A0, float X1,
                             float Y1, float A1) {
    const LineWalk w = PlanLine(X0, Y0, X1, Y1, width_, height_);
    if (w.first > w.last) return;
    const float start = w.fromFirstPoint ? A0 : A1;
    const float other = w.fromFirstPoint ? A1 : A0;
    const float inc =
        w.extent == 0 ? 0.0f
                      : static_cast<float>((static_cast<double>(other) - start) / (w.extent + 1));
    float e = FadeAfter(start, inc, w.skipped);
    const int64_t minorSize = w.xMajor ? height_ : width_;
    int64_t minor = w.minor;
    for (int64_t p = w.first; p <= w.last; ++p, minor += w.step, e += inc) {
        if (minor < 0) continue;
        const int64_t m = minor >> 16;
        const int32_t f = static_cast<int32_t>((minor & 0xFFFF) >> 8);
        const auto put = [&](int64_t mm, double alpha) {
            if (mm >= minorSize) return;
            const uint8_t a = ClampAlpha(TruncToInt64(alpha));
            if (w.xMajor)
                BlendPixel(static_cast<int32_t>(p), static_cast<int32_t>(mm), color, a);
            else
                BlendPixel(static_cast<int32_t>(mm), static_cast<int32_t>(p), color, a);
        };
        if (!antiAlias) {
            put(m, static_cast<double>(e) * 255.0);
        } else {
            put(m, (255 - f) * static_cast<double>(e));
            put(m + 1, f * static_cast<double>(e));
        }
    }
}

void Surface::DrawRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t color) {
    const float l = static_cast<float>(X), t = static_cast<float>(Y);
    const float r = static_cast<float>(int64_t{X} + W - 1);
    const float b = static_cast<float>(int64_t{Y} + H - 1);
    DrawLine(color, false, l, t, r, t);
    DrawLine(color, false, l, b, r, b);
    DrawLine(color, false, l, t, l, b);
    DrawLine(color, false, r, t, r, b);
}

// ---------------------------------------------------------------------------------
// Box reduction and resampling

namespace {

// Trunc(a / b * 1024) and Trunc(a / b), taken in double like every ratio here.
int64_t Ratio1024(int32_t a, int32_t b) {
    return TruncToInt64(static_cast<double>(a) / b * 1024.0);
}

// Per-channel sums of a box of pixels.
struct ChannelSums {
    uint64_t b = 0, g = 0, r = 0, a = 0;
    void Add(uint32_t v) {
        b += v & 0xFF;
        g += (v >> 8) & 0xFF;
        r += (v >> 16) & 0xFF;
        a += v >> 24;
    }
};

// Adds the channels of count pixels from P to S.
inline void SumRun(const uint32_t* p, int64_t count, ChannelSums& s) {
    int64_t i = 0;
#if defined(__SSE2__)
    // Four pixels a step, each channel widened to a 16-bit lane: every lane takes one
    // pixel a step, so kSteps steps of 255 stay within it; the lanes are then folded
    // into 32 bits and added to S.
    constexpr int64_t kSteps = 257;
    const __m128i zero = _mm_setzero_si128();
    while (count - i >= 4) {
        const int64_t steps = std::min((count - i) / 4, kSteps);
        __m128i low = zero, high = zero;  // pixels 0 and 1, pixels 2 and 3 of each step
        for (int64_t k = 0; k < steps; ++k, i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
        }
        const __m128i sum = _mm_add_epi32(
            _mm_add_epi32(_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero)),
            _mm_add_epi32(_mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)));
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
        s.b += lanes[0];
        s.g += lanes[1];
        s.r += lanes[2];
        s.a += lanes[3];
    }
#endif
    for (; i < count; ++i) s.Add(p[i]);
}

// Box filter of src into the dest columns c0..c1 and rows r0..r1 (inclusive, already
// within dest): each dest pixel averages (bx + 1) x (by + 1) clamped source pixels.
void ShrinkRange(const Surface& src, Surface& dest, int64_t c0, int64_t c1, int64_t r0,
                 int64_t r1) {
    const int32_t sw = src.Width(), sh = src.Height();
    const int32_t dw = dest.Width(), dh = dest.Height();
    const int64_t xr = Ratio1024(sw, dw), yr = Ratio1024(sh, dh);
    const int64_t bx = TruncToInt64(static_cast<double>(sw) / dw);
    const int64_t by = TruncToInt64(static_cast<double>(sh) / dh);
    const uint64_t n = static_cast<uint64_t>((bx + 1) * (by + 1));

    std::vector<const uint32_t*> rows(static_cast<size_t>(by + 1));
    for (int64_t r = r0; r <= r1; ++r) {
        const int64_t y0 = (yr * r) >> 10;
        for (int64_t j = 0; j <= by; ++j)
            rows[static_cast<size_t>(j)] =
                src.PixelRow(static_cast<int32_t>(std::min<int64_t>(y0 + j, sh - 1)));
        uint32_t* out = dest.PixelRow(static_cast<int32_t>(r));
        for (int64_t c = c0; c <= c1; ++c) {
            const int64_t x0 = (xr * c) >> 10;
            ChannelSums s;
            if (x0 + bx < sw) {
                for (const uint32_t* row : rows) SumRun(row + x0, bx + 1, s);
            } else {
                for (const uint32_t* row : rows)
                    for (int64_t i = 0; i <= bx; ++i) s.Add(row[std::min<int64_t>(x0 + i, sw - 1)]);
            }
            out[c] = static_cast<uint32_t>((s.a / n) << 24 | (s.r / n) << 16 | (s.g / n) << 8 |
                                           (s.b / n));
        }
    }
}

}  // namespace

void Surface::ShrinkTo(Surface& dest) const {
    if (&dest == this || width_ < 1 || height_ < 1 || dest.width_ < 1 || dest.height_ < 1) return;
    ShrinkRange(*this, dest, 0, dest.width_ - 1, 0, dest.height_ - 1);
}

void Surface::ShrinkRectTo(Surface& dest, int32_t X, int32_t Y, int32_t W, int32_t H) const {
    if (&dest == this || width_ < 1 || height_ < 1 || dest.width_ < 1 || dest.height_ < 1) return;
    const int64_t c0 = std::max<int64_t>(X, 0);
    const int64_t c1 = std::min<int64_t>(int64_t{X} + W, dest.width_ - 1);
    const int64_t r0 = std::max<int64_t>(Y, 0);
    const int64_t r1 = std::min<int64_t>(int64_t{Y} + H, dest.height_ - 1);
    if (c0 > c1 || r0 > r1) return;
    ShrinkRange(*this, dest, c0, c1, r0, r1);
}

ResampleMap::ResampleMap(int32_t sw, int32_t sh, int32_t dw, int32_t dh)
    : sw_(sw),
      sh_(sh),
      xr_(Ratio1024(sw, dw)),
      yr_(Ratio1024(sh, dh)),
      xs_(TruncToInt64(static_cast<double>(sw) / dw / 4 * 1024)),
      ys_(TruncToInt64(static_cast<double>(sh) / dh / 4 * 1024)) {}

int32_t ResampleMap::Column(int64_t c, int32_t i) const {
    return static_cast<int32_t>(std::min<int64_t>((xr_ * c + xs_ * i) >> 10, sw_ - 1));
}

int32_t ResampleMap::Row(int64_t r, int32_t j) const {
    return static_cast<int32_t>(std::min<int64_t>((yr_ * r + ys_ * j) >> 10, sh_ - 1));
}

void ResampleMap::Render(const Surface& part, int32_t ox, int32_t oy, int32_t c0, int32_t c1,
                         int32_t r0, int32_t r1, Surface& out, int32_t dx, int32_t dy) const {
    // The four sample columns of every destination column are the same on every row.
    const int32_t lo = Column(c0, 0), hi = Column(c1, 3);
    std::vector<int32_t> cols(static_cast<size_t>(c1 - c0 + 1) * 4);
    for (int64_t c = c0; c <= c1; ++c)
        for (int32_t i = 0; i < 4; ++i)
            cols[static_cast<size_t>((c - c0) * 4 + i)] = Column(c, i) - lo;
    // Per row, first the four sample rows summed for every source column the row reads,
    // then four of those column sums for each pixel: the 16 samples in another order.
    // Two channels per 32-bit sum, 16 bits apart: 16 samples of 255 stay below 2^12.
    const int32_t n = hi - lo + 1;
    std::vector<uint32_t> sums(static_cast<size_t>(n) * 2);
    uint32_t* const rbSum = sums.data();
    uint32_t* const agSum = sums.data() + n;
    for (int64_t r = r0; r <= r1; ++r) {
        const uint32_t* rows[4];
        for (int32_t j = 0; j < 4; ++j) rows[j] = part.PixelRow(Row(r, j) - oy) + (lo - ox);
        int32_t x = 0;
#if defined(__SSE2__)
        const __m128i mask = _mm_set1_epi32(0x00FF00FF);
        for (; x + 4 <= n; x += 4) {
            __m128i rb = _mm_setzero_si128(), ag = _mm_setzero_si128();
            for (const uint32_t* row : rows) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                rb = _mm_add_epi32(rb, _mm_and_si128(v, mask));
                ag = _mm_add_epi32(ag, _mm_and_si128(_mm_srli_epi32(v, 8), mask));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rbSum + x), rb);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(agSum + x), ag);
        }
#endif
        for (; x < n; ++x) {
            uint32_t rb = 0, ag = 0;
            for (const uint32_t* row : rows) {
                rb += row[x] & 0x00FF00FF;
                ag += (row[x] >> 8) & 0x00FF00FF;
            }
            rbSum[x] = rb;
            agSum[x] = ag;
        }
        uint32_t* o = out.PixelRow(static_cast<int32_t>(dy + (r - r0))) + dx;
        const int32_t* cx = cols.data();
        for (int64_t c = c0; c <= c1; ++c, cx += 4) {
            const uint32_t rb = rbSum[cx[0]] + rbSum[cx[1]] + rbSum[cx[2]] + rbSum[cx[3]];
            const uint32_t ag = agSum[cx[0]] + agSum[cx[1]] + agSum[cx[2]] + agSum[cx[3]];
            *o++ = ((rb >> 4) & 0x00FF00FF) | (((ag >> 4) & 0x00FF00FF) << 8);
        }
    }
}

void Surface::ResampleTo(Surface& dest) const {
    if (&dest == this || width_ < 1 || height_ < 1 || dest.width_ < 1 || dest.height_ < 1) return;
    ResampleMap(width_, height_, dest.width_, dest.height_)
        .Render(*this, 0, 0, 0, dest.width_ - 1, 0, dest.height_ - 1, dest, 0, 0);
}

// ---------------------------------------------------------------------------------
// Quarter turns, in square blocks so that both surfaces are walked cache-friendly.

namespace {

constexpr int32_t kTurnBlock = 64;

// dest(x, y) := src(map(x, y)) for every dest pixel, block by block.
template <typename Map>
void TurnInto(const Surface& src, Surface& dest, Map map) {
    const int32_t dw = dest.Width(), dh = dest.Height();
    const uint32_t* top = src.PixelRow(0);
    const int64_t sw = src.Width();
    for (int32_t by = 0; by < dh; by += kTurnBlock) {
        const int32_t ye = std::min(dh, by + kTurnBlock);
        for (int32_t bx = 0; bx < dw; bx += kTurnBlock) {
            const int32_t xe = std::min(dw, bx + kTurnBlock);
            for (int32_t y = by; y < ye; ++y) {
                uint32_t* out = dest.PixelRow(y);
                for (int32_t x = bx; x < xe; ++x) {
                    int64_t sx, sy;
                    map(x, y, sx, sy);
                    out[x] = *SourceAt(top, sw, sx, sy);
                }
            }
        }
    }
}

}  // namespace

bool Surface::RotateRightTo(Surface& dest) const {
    if (&dest == this || width_ < 1 || height_ < 1 || dest.width_ != height_ ||
        dest.height_ != width_)
        return false;
    // Dest (i, j) := source (j, Dest.width - 1 - i).
    const int64_t last = dest.width_ - 1;
    TurnInto(*this, dest, [last](int64_t x, int64_t y, int64_t& sx, int64_t& sy) {
        sx = y;
        sy = last - x;
    });
    return true;
}

bool Surface::RotateLeftTo(Surface& dest) const {
    if (&dest == this || width_ < 1 || height_ < 1 || dest.width_ != height_ ||
        dest.height_ != width_)
        return false;
    // Dest (i, j) := source (Dest.height - 1 - j, i).
    const int64_t last = dest.height_ - 1;
    TurnInto(*this, dest, [last](int64_t x, int64_t y, int64_t& sx, int64_t& sy) {
        sx = last - y;
        sy = x;
    });
    return true;
}

// ---------------------------------------------------------------------------------
// View rendering

void Surface::DrawTransformedTo(Surface& dest, float centerX, float centerY, float angle,
                                float scale, uint32_t deskColor) const {
    DrawTransformedRectTo(dest, centerX, centerY, 0, 0, dest.width_, dest.height_, angle, scale,
                          deskColor);
}

void Surface::DrawTransformedRectTo(Surface& dest, float centerX, float centerY, int32_t X0,
                                    int32_t Y0, int32_t W, int32_t H, float angle, float scale,
                                    uint32_t deskColor) const {
    if (&dest == this || dest.width_ < 1 || dest.height_ < 1) return;
    const uint32_t desk = deskColor & 0x00FFFFFF;
    // cos and sin from the bundled functions, so both builds map alike.
    const float ca = static_cast<float>(BrCos(angle));
    const float sa = static_cast<float>(BrSin(angle));
    const int32_t hw = dest.width_ / 2, hh = dest.height_ / 2;
    const float du = ca * scale;
    const float dv = sa * scale;
    const float u = static_cast<float>(-hw) * scale;
    const int64_t dx = TruncToInt64(static_cast<double>(du) * kOne);
    const int64_t dy = TruncToInt64(static_cast<double>(dv) * kOne);
    const int64_t limX = int64_t{width_} * kOne, limY = int64_t{height_} * kOne;
    const uint32_t* top = width_ > 0 && height_ > 0 ? PixelRow(0) : nullptr;

    const int64_t colFirst = std::max<int64_t>(X0, 0);
    const int64_t colLast = std::min<int64_t>(int64_t{X0} + W - 1, dest.width_ - 1);
    const int64_t rowFirst = std::max<int64_t>(Y0, 0);
    const int64_t rowLast = std::min<int64_t>(int64_t{Y0} + H - 1, dest.height_ - 1);
    if (colFirst > colLast) return;

    // Inside a run both positions lie in 0 .. 2^30 (a side is at most 16384 pixels),
    // so 32-bit unsigned steps are exact there.
    const uint32_t ux = static_cast<uint32_t>(static_cast<uint64_t>(dx));
    const uint32_t uy = static_cast<uint32_t>(static_cast<uint64_t>(dy));
    const intptr_t stride = -static_cast<intptr_t>(width_);  // rows are bottom-up

    const auto drawRows = [&](int64_t first, int64_t last) {
        // Unrotated, every row of the view steps the same columns: a row that reads the
        // same source row as the one before it (zoomed in, several do) is a copy of it.
        const uint32_t* lastSource = nullptr;
        const uint32_t* lastRow = nullptr;
        int64_t lastLo = 0, lastHi = -1;
        uint32_t lastPx = 0;

        for (int64_t y = first; y <= last; ++y) {
            // Single precision, in the order of the formulas.
            const float v = static_cast<float>(y - hh) * scale;
            // Column x of a row is its column 0 stepped x times, in the rectangle form
            // too: starting a rectangle's rows at its own first column in floating point
            // would round differently from the full frame and leave seams after partial
            // repaints.
            const float sx = ca * u - sa * v + centerX;
            const float sy = sa * u + ca * v + centerY;
            const int64_t rowPx = TruncToInt64(static_cast<double>(sx) * kOne);
            const int64_t rowPy = TruncToInt64(static_cast<double>(sy) * kOne);

            // Find the run of columns k that lands on the paper.
            const int64_t kFirst = colFirst, kLast = colLast;
            int64_t lo = kFirst, hi = kLast;
            // A mapping that is not a number (NaN or infinite arguments) shows only desk.
            const bool finite =
                std::isfinite(sx) && std::isfinite(sy) && std::isfinite(du) && std::isfinite(dv);
            if (top && finite) {
                NarrowToRange(rowPx, dx, limX, lo, hi);
                NarrowToRange(rowPy, dy, limY, lo, hi);
            } else {
                hi = lo - 1;
            }
            // The run [lo, hi] lies inside [kFirst, kLast].
            uint32_t* row = dest.PixelRow(static_cast<int32_t>(y));
            if (lo > hi) {
                std::fill(row + kFirst, row + (kLast + 1), desk);
                continue;
            }
            std::fill(row + kFirst, row + lo, desk);
            std::fill(row + (hi + 1), row + (kLast + 1), desk);

            // Inside the run every position is on the paper: no tests per pixel.
            const auto at = [lo](int64_t p, int64_t d) {
                return static_cast<uint32_t>(static_cast<int64_t>(p + static_cast<i128>(lo) * d));
            };
            uint32_t px = at(rowPx, dx);
            uint32_t py = at(rowPy, dy);
            uint32_t* o = row + lo;
            const int64_t n = hi - lo + 1;
            if (dy == 0) {
                const uint32_t* srow = top + static_cast<intptr_t>(py >> 16) * stride;
                if (srow == lastSource && lo == lastLo && hi == lastHi && px == lastPx) {
                    std::memcpy(o, lastRow + lo, static_cast<size_t>(n) * 4);
                } else if (dx == kOne) {
                    std::memcpy(o, srow + (px >> 16), static_cast<size_t>(n) * 4);
                } else {
                    for (int64_t k = 0; k < n; ++k, px += ux) o[k] = srow[px >> 16];
                }
                lastSource = srow, lastRow = row, lastLo = lo, lastHi = hi;
                lastPx = at(rowPx, dx);
            } else {
                RotatedRun(top, stride, px, py, ux, uy, o, n);
            }
        }
    };
    // A rotated view reads about one cache line of the paper per pixel it shows, and one
    // core waits on too few of them at a time: large rotated views are drawn in bands of
    // rows on several cores. Unrotated views read whole lines and are bound by memory.
    const int64_t pixels = (rowLast - rowFirst + 1) * (colLast - colFirst + 1);
    if (dy != 0 && pixels >= kBandedViewPixels)
        ForEachRowBand(rowFirst, rowLast, UsableCores(kViewCores), drawRows);
    else
        drawRows(rowFirst, rowLast);
}

// Surface::DrawDab shares the tiled image's row kernel and lives with it (tiled_dab.cpp).

}  // namespace brisolan
