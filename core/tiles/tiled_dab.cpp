// Brush dabs and spans on the tiled image store (and the image dab on a plain surface).
//
// Every byte these kernels write is decided by integer arithmetic on a sub-pixel grid
// (quarter pixels for image dabs, fifth pixels for coverage dabs, 1/64 pixel for spans);
// peers and files replay the same bytes, so the arithmetic is fixed, quirks included:
// coverage is decided by the four corners of a pixel (a dab smaller than a pixel can
// vanish), the soft falloff is taken at the pixel's top-left corner, span ends differ
// by the strict test. The straightforward per-pixel form of each kernel lives with the
// tests, which prove these faster forms byte-identical to it.
//
// How they are fast without changing a byte:
//  - the disc is classified per row, not per pixel: on sub-pixel row v the points
//    inside are exactly |u| <= HalfChord(v), an exact integer square root, so each row
//    splits into pixels with no corner inside (skipped), all corners inside (interior)
//    and the rest (edge pixels, whose sample count is a closed-form overlap);
//  - the soft factor's quotient is carried along the row with its remainder instead of
//    dividing per pixel;
//  - rows are blended tile by tile through the tile's row pointer, four pixels at a
//    time with SSE2 (the lerp step computed exactly instead of looked up);
//  - the blur dab keeps running column sums (see DrawBlurDab).
//
// Float arguments are turned into grid integers in double precision, which is exact
// for single operands of these magnitudes, and through TruncToInt.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/numeric.h"
#include "pixels/blend.h"
#include "pixels/composite_rows.h"
#include "tiles/dab_kernels.h"
#include "tiles/tiled_image.h"
#include "tiles/tiled_rows.h"

namespace brisolan {

using namespace blockrows;

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}
// The same by a grid size known at compile time (a shift for 4).
template <int G>
int64_t FloorDivG(int64_t a) {
    if constexpr ((G & (G - 1)) == 0) return a >> __builtin_ctz(G);
    return FloorDiv(a, G);
}
template <int G>
int64_t CeilDivG(int64_t a) {
    return -FloorDivG<G>(-a);
}

// floor(sqrt(n)) for n >= 0, exact (the double root is only the first guess).
int64_t ISqrt(int64_t n) {
    int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (s > 0 && s * s > n) --s;
    while ((s + 1) * (s + 1) <= n) ++s;
    return s;
}

// The half chords of a disc of sub-pixel radius R, 1 <= R <= ChordTableMax: entry a
// is the largest h with h² + a² < R² (0 <= a < R). Dabs come in runs of few radii, so
// each table is built once per thread and then read for every row.
constexpr int64_t ChordTableMax = 1024;
const int32_t* ChordTable(int64_t R) {
    thread_local std::vector<std::vector<int32_t>> tables(ChordTableMax + 1);
    std::vector<int32_t>& t = tables[static_cast<size_t>(R)];
    if (t.empty()) {
        t.resize(static_cast<size_t>(R));
        int64_t h = 0;  // from the rim inwards the chord only grows
        for (int64_t a = R - 1; a >= 0; --a) {
            const int64_t lim = R * R - a * a - 1;  // h² <= lim
            while ((h + 1) * (h + 1) <= lim) ++h;
            t[static_cast<size_t>(a)] = static_cast<int32_t>(h);
        }
    }
    return t.data();
}

// On the sub-pixel row at offset v from the centre, u is inside (u² + v² < R²) exactly
// when |u| <= HalfChord(v); -1 when no u is. Small discs read a table; larger ones walk
// the chord from the previous row (rows are visited in order, so over a whole disc it
// moves by about 2R in total).
class ChordWalker {
public:
    ChordWalker(int64_t R, int64_t R2)
        : r_(R), r2_(R2), table_(R >= 1 && R <= ChordTableMax ? ChordTable(R) : nullptr) {}
    int64_t operator()(int64_t v) {
        if (table_) {
            const int64_t a = v < 0 ? -v : v;
            return a < r_ ? table_[a] : -1;
        }
        const int64_t lim = r2_ - v * v - 1;  // u² <= lim
        if (lim < 0) return h_ = -1;
        if (h_ < 0) h_ = ISqrt(lim);
        while (h_ * h_ > lim) --h_;
        while ((h_ + 1) * (h_ + 1) <= lim) ++h_;
        return h_;
    }

private:
    int64_t r_;
    int64_t r2_;
    const int32_t* table_;
    int64_t h_ = -1;
};

// Scratch rows of the kernels, kept between calls (GUI thread only, but thread_local
// keeps a second thread safe).
template <class T>
T* Scratch(std::vector<T>& buf, int64_t n) {
    if (buf.size() < static_cast<size_t>(n)) buf.resize(static_cast<size_t>(n));
    return buf.data();
}
thread_local std::vector<uint8_t> tlWeights, tlSoft;

// A row of n weights with 32 bytes of room on both sides, the 16 before w[0] zero (the
// blend and keep-maximum kernels read whole aligned groups; see BlendTileRow). Call
// EndWeights(w, n) once the row is written, to zero the 16 after it.
uint8_t* PaddedWeights(int64_t n) {
    uint8_t* w = Scratch(tlWeights, n + 64) + 32;
    std::memset(w - 16, 0, 16);
    return w;
}
void EndWeights(uint8_t* w, int64_t n) {
    std::memset(w + n, 0, 16);
}
thread_local std::vector<int32_t> tlQ32, tlR32;
thread_local std::vector<int64_t> tlQ64, tlR64;

// The disc of a dab on a grid of G sub-pixels per pixel, clipped to a pixel box.
struct DabDisc {
    int64_t G;
    int64_t R, R2;  // radius in sub-pixels
    int64_t CX, CY;
    int64_t bx0, bx1, by0, by1;  // the pixel box, clipped to the tile grid
    double invR2;                // estimate for the exact divisions by R²
};

// a div R² (floor) and the remainder, from the reciprocal estimate corrected to the
// exact integer quotient (the estimate is off by at most one).
inline int64_t DivR2(const DabDisc& d, int64_t a, int64_t& rem) {
    int64_t q = static_cast<int64_t>(std::floor(static_cast<double>(a) * d.invR2));
    rem = a - q * d.R2;
    if (rem < 0)
        rem += d.R2, --q;
    else if (rem >= d.R2)
        rem -= d.R2, ++q;
    return q;
}

// One pixel row of a disc: the pixels with any corner inside [lo, hi] and with all four
// inside [ilo, ihi] (empty when lo > hi or ilo > ihi), both clipped to the box, and the
// half chords of the row's G sample lines.
struct DabRow {
    int64_t lo, hi, ilo, ihi;
    int64_t ay;
    int32_t chord[5];  // at most R
};

// Classifies row y. The walker has just given the chord of the row's top corner line
// (ay), `top`; returns the chord of its bottom line, the next row's top.
template <int G>
int64_t ClassifyRow(const DabDisc& d, int64_t y, int64_t top, ChordWalker& chords, DabRow& row) {
    row.ay = G * y - d.CY;
    row.chord[0] = static_cast<int32_t>(top);
    for (int i = 1; i < G; ++i) row.chord[i] = static_cast<int32_t>(chords(row.ay + i));
    const int64_t bottom = chords(row.ay + G);
    const int64_t hMax = std::max(top, bottom), hMin = std::min(top, bottom);
    row.lo = row.ilo = 1;
    row.hi = row.ihi = 0;
    if (hMax >= 0) {
        // Pixels whose right corner column lies inside, and those one further right
        // (their left corner column is the same line).
        const int64_t a = CeilDivG<G>(-hMax - G + d.CX), b = FloorDivG<G>(hMax - G + d.CX);
        if (a <= b) {
            row.lo = std::max(a, d.bx0);
            row.hi = std::min(b + 1, d.bx1);
        }
    }
    if (hMin >= 0) {
        row.ilo = std::max(CeilDivG<G>(-hMin + d.CX), d.bx0);
        row.ihi = std::min(FloorDivG<G>(hMin - G + d.CX), d.bx1);
    }
    return bottom;
}

// x div G² as (x * M) >> Shift for every x up to 255 G² (a strength times a sample
// count), so that the division runs in 16-bit lanes.
template <int G>
struct SampleDivision {
    static constexpr int32_t samples = G * G;
    static constexpr int32_t Shift = 16 + 2;
    static constexpr uint32_t M = ((uint32_t{1} << Shift) + samples - 1) / samples;
    static constexpr bool Exact() {
        for (uint32_t x = 0; x <= 255u * samples; ++x)
            if (((x * M) >> Shift) != x / samples) return false;
        return M <= 0xFFFF;
    }
};
static_assert(SampleDivision<4>::Exact() && SampleDivision<5>::Exact());

// Samples (ax + j, ay + i), 0 <= i, j < G, inside the disc, for the n pixels whose
// corners are at ax0, ax0 + G, ...: per sample line the overlap of [ax, ax + G - 1]
// with [-chord, chord]. With P >= 0 each count c becomes the weight (P x c) div G²
// (P <= 255). With SSE2 eight pixels at a time in 16-bit lanes, which hold every value
// for radii up to a few thousand pixels; out then needs room for n + 8.
template <int G>
void SampleCounts(const DabRow& row, int64_t ax0, int64_t n, uint8_t* out, int64_t P = -1) {
    using Division = SampleDivision<G>;
    int64_t j = 0;
#if defined(__SSE2__)
    // The chords are at most R, and the pixels lie within the box.
    if (n >= 3 && std::max(std::abs(ax0), std::abs(ax0 + G * (n + 8))) + G < 30000 &&
        *std::max_element(row.chord, row.chord + G) < 30000) {
        __m128i h[G], nh[G];
        for (int i = 0; i < G; ++i) {
            h[i] = _mm_set1_epi16(static_cast<int16_t>(row.chord[i]));
            nh[i] = _mm_set1_epi16(static_cast<int16_t>(-row.chord[i]));
        }
        const __m128i one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
        const __m128i last = _mm_set1_epi16(G - 1), step = _mm_set1_epi16(8 * G);
        const __m128i pv = _mm_set1_epi16(static_cast<int16_t>(P));
        const __m128i mv = _mm_set1_epi16(static_cast<int16_t>(Division::M));
        __m128i ax = _mm_add_epi16(
            _mm_set1_epi16(static_cast<int16_t>(ax0)),
            _mm_mullo_epi16(_mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0), _mm_set1_epi16(G)));
        for (; j < n; j += 8) {
            const __m128i right = _mm_add_epi16(ax, last);
            __m128i count = zero;
            for (int i = 0; i < G; ++i) {
                const __m128i c = _mm_add_epi16(
                    _mm_sub_epi16(_mm_min_epi16(right, h[i]), _mm_max_epi16(ax, nh[i])), one);
                count = _mm_add_epi16(count, _mm_max_epi16(c, zero));
            }
            if (P >= 0)  // P x count <= 255 G² in 16 bits, then its quotient by G²
                count = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(count, pv), mv),
                                       Division::Shift - 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(count, count));
            ax = _mm_add_epi16(ax, step);
        }
    }
#endif
    for (; j < n; ++j) {
        const int32_t ax = static_cast<int32_t>(ax0 + G * j);
        int32_t count = 0;
        for (int i = 0; i < G; ++i) {
            const int32_t h = row.chord[i];
            const int32_t c = std::min(ax + G - 1, h) - std::max(ax, -h) + 1;
            count += c > 0 ? c : 0;
        }
        out[j] = static_cast<uint8_t>(P >= 0 ? P * count / Division::samples : count);
    }
}

// The soft factor 255 - (255 * (ax² + ay²)) div R², at least 0, of every pixel of the
// dab's box, row after row. The numerator of a pixel grows from row to row by a step
// that is the same for the whole row and itself grows by a constant, so each column
// carries its quotient and remainder down the box: exact, with no division per pixel.
// The first row is set up along the row the same way. Columns are 32-bit lanes, which
// hold every value while R² < 2^30 (radii up to several thousand pixels); beyond that
// the same recurrences run in 64 bits.
class SoftField {
public:
    SoftField(const DabDisc& d, int64_t G)
        : disc_(d), width_(d.bx1 - d.bx0 + 1), narrow_(d.R2 < (int64_t{1} << 30)) {
        if (narrow_) {
            q32_ = Scratch(tlQ32, width_ + 8);
            r32_ = Scratch(tlR32, width_ + 8);
        } else {
            q64_ = Scratch(tlQ64, width_);
            r64_ = Scratch(tlR64, width_);
        }
        // Row by0, along the row from column bx0.
        const int64_t ax0 = G * d.bx0 - d.CX, ay = G * d.by0 - d.CY;
        int64_t rr, sr, gr;
        int64_t qq = DivR2(d, 255 * (ax0 * ax0 + ay * ay), rr);
        int64_t sq = DivR2(d, 255 * (2 * G * ax0 + G * G), sr);
        const int64_t gq = DivR2(d, 255 * 2 * G * G, gr);
        for (int64_t j = 0; j < width_; ++j) {
            if (narrow_) {
                q32_[j] = static_cast<int32_t>(qq);
                r32_[j] = static_cast<int32_t>(rr);
            } else {
                q64_[j] = qq;
                r64_[j] = rr;
            }
            Carry(qq, rr, sq, sr);
            Carry(sq, sr, gq, gr);
        }
        // From row to row every column's numerator grows by 255 (2 G ay + G²).
        rowQ_ = DivR2(d, 255 * (2 * G * ay + G * G), rowR_);
        growQ_ = DivR2(d, 255 * 2 * G * G, growR_);
    }

    // S of column x of the current row.
    int64_t At(int64_t x) const {
        const int64_t qq = narrow_ ? q32_[x - disc_.bx0] : q64_[x - disc_.bx0];
        return qq < 255 ? 255 - qq : 0;
    }

    // (P x S) >> 8 of columns lo..hi of the current row into out, which has room for 16
    // more (P <= 255).
    void Weights(int64_t lo, int64_t hi, int64_t P, uint8_t* out) const {
        const int64_t n = hi - lo + 1;
        int64_t j = 0;
#if defined(__SSE2__)
        if (narrow_) {
            const int64_t a = lo - disc_.bx0;
            const __m128i c255 = _mm_set1_epi32(255), pv = _mm_set1_epi16(static_cast<int16_t>(P));
            const int32_t* qp = q32_ + a;
            for (; j < n; j += 8) {  // the columns carry 4 more lanes of slack
                const __m128i s0 =
                    _mm_sub_epi32(c255, _mm_loadu_si128(reinterpret_cast<const __m128i*>(qp + j)));
                const __m128i s1 = _mm_sub_epi32(
                    c255, _mm_loadu_si128(reinterpret_cast<const __m128i*>(qp + j + 4)));
                // S in 0..255 (negatives saturate to 0), then P x S <= 65025 unsigned.
                const __m128i s16 = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_setzero_si128());
                const __m128i w16 = _mm_srli_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(s16, _mm_setzero_si128()), pv), 8);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(w16, w16));
            }
            return;
        }
#endif
        for (; j < n; ++j) out[j] = static_cast<uint8_t>((P * At(lo + j)) >> 8);
    }

    // S of columns lo..hi of the current row into out (room for hi - lo + 4).
    void Row(int64_t lo, int64_t hi, uint8_t* out) const {
        const int64_t a = lo - disc_.bx0, n = hi - lo + 1;
        if (!narrow_) {
            for (int64_t j = 0; j < n; ++j)
                out[j] = static_cast<uint8_t>(q64_[a + j] < 255 ? 255 - q64_[a + j] : 0);
            return;
        }
        int64_t j = 0;
#if defined(__SSE2__)
        const __m128i c255 = _mm_set1_epi32(255);
        for (; j + 4 <= n; j += 4) {
            const __m128i qv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q32_ + a + j));
            const __m128i sv = _mm_sub_epi32(c255, qv);  // negatives saturate to 0 below
            const __m128i s16 = _mm_packs_epi32(sv, sv);
            const int32_t s4 = _mm_cvtsi128_si32(_mm_packus_epi16(s16, s16));
            std::memcpy(out + j, &s4, 4);
        }
#endif
        for (; j < n; ++j) out[j] = static_cast<uint8_t>(q32_[a + j] < 255 ? 255 - q32_[a + j] : 0);
    }

    // Moves to the next row; only columns lo..hi (default: all) are carried along, the
    // others must not be read again.
    void Next(int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
        const int64_t a = std::max<int64_t>(lo, disc_.bx0) - disc_.bx0;
        const int64_t b = std::min<int64_t>(hi, disc_.bx1) - disc_.bx0 + 1;
        if (!narrow_) {
            for (int64_t j = a; j < b; ++j) Carry(q64_[j], r64_[j], rowQ_, rowR_);
        } else {
            int64_t j = a;
#if defined(__SSE2__)
            const __m128i dq = _mm_set1_epi32(static_cast<int32_t>(rowQ_));
            const __m128i dr = _mm_set1_epi32(static_cast<int32_t>(rowR_));
            const __m128i r2v = _mm_set1_epi32(static_cast<int32_t>(disc_.R2));
            const __m128i r2m1 = _mm_set1_epi32(static_cast<int32_t>(disc_.R2 - 1));
            int32_t* const qs = q32_;
            int32_t* const rs = r32_;
            for (; j + 4 <= b; j += 4) {
                __m128i* qp = reinterpret_cast<__m128i*>(qs + j);
                __m128i* rp = reinterpret_cast<__m128i*>(rs + j);
                const __m128i rv = _mm_add_epi32(_mm_loadu_si128(rp), dr);
                const __m128i carry = _mm_cmpgt_epi32(rv, r2m1);  // -1 where r >= R²
                _mm_storeu_si128(rp, _mm_sub_epi32(rv, _mm_and_si128(carry, r2v)));
                _mm_storeu_si128(qp, _mm_sub_epi32(_mm_add_epi32(_mm_loadu_si128(qp), dq), carry));
            }
#endif
            for (; j < b; ++j) {
                int64_t qq = q32_[j], rr = r32_[j];
                Carry(qq, rr, rowQ_, rowR_);
                q32_[j] = static_cast<int32_t>(qq);
                r32_[j] = static_cast<int32_t>(rr);
            }
        }
        Carry(rowQ_, rowR_, growQ_, growR_);
    }

private:
    // (q, r) += (dq, dr) with 0 <= r, dr < R².
    void Carry(int64_t& qq, int64_t& rr, int64_t dq, int64_t dr) const {
        qq += dq;
        rr += dr;
        if (rr >= disc_.R2) rr -= disc_.R2, ++qq;
    }

    const DabDisc& disc_;
    int64_t width_;
    bool narrow_;
    int32_t* q32_ = nullptr;
    int32_t* r32_ = nullptr;
    int64_t* q64_ = nullptr;
    int64_t* r64_ = nullptr;
    int64_t rowQ_, rowR_, growQ_, growR_;
};

// Sets up the disc of a dab of radius at most maxR; false when nothing of it can be
// drawn.
bool SetUpDisc(int64_t G, float cx, float cy, float r, double boxExtra, int32_t gridW,
               int32_t gridH, DabDisc& d, double maxR = TiledImage::MaxDabRadius) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return false;
    if (r > maxR) return false;
    const double dcx = cx, dcy = cy, dr = r;
    d.G = G;
    d.bx0 = std::max<int64_t>(TruncToInt(dcx - dr), 0);
    d.bx1 = std::min<int64_t>(TruncToInt(dcx + dr + boxExtra), gridW - 1);
    d.by0 = std::max<int64_t>(TruncToInt(dcy - dr), 0);
    d.by1 = std::min<int64_t>(TruncToInt(dcy + dr + boxExtra), gridH - 1);
    if (d.bx0 > d.bx1 || d.by0 > d.by1) return false;
    // The box meets the grid and the radius is bounded, so the centre lies near the grid
    // and none of these saturate.
    const int64_t R = TruncToInt(static_cast<double>(G) * dr);
    d.R = R;
    d.R2 = R * R;
    d.invR2 = d.R2 > 0 ? 1.0 / static_cast<double>(d.R2) : 0.0;
    d.CX = TruncToInt(static_cast<double>(G) * dcx);
    d.CY = TruncToInt(static_cast<double>(G) * dcy);
    return true;
}

// Moves B, G, R of p toward colour c by weight w (0..254) through the lerp table,
// keeping A.
inline uint32_t LerpPixel(uint32_t p, uint32_t c, uint32_t w) {
    const uint8_t* t = LerpTable[w];
    uint32_t out = p & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t o = (p >> shift) & 0xFF, v = (c >> shift) & 0xFF;
        const uint32_t k = ((v >> 1) - (o >> 1)) & 0xFF;
        out |= ((o + t[k]) & 0xFF) << shift;
    }
    return out;
}

// BlendPixel of c (alpha byte 255) with weight w as the row kernels do it.
inline uint32_t BlendOne(uint32_t p, uint32_t c, uint8_t w) {
    return w == 255 ? c : LerpPixel(p, c, w);
}

#if defined(__SSE2__)
// The lerp step on 16-bit lanes: LerpTable[w][k] is Trunc(2wk / 255), and for the
// k = (t shr 1) - (o shr 1) of the step m = w |k| <= 32385, where floor(2m / 255) equals
// (m * 0x8081) shr 22 (x div 255 = (x * 0x8081) shr 23 for every 16-bit x = 2m); the
// result never leaves 0..255.
inline __m128i Lerp16(__m128i o, __m128i tHalf, __m128i w) {
    const __m128i k = _mm_sub_epi16(tHalf, _mm_srli_epi16(o, 1));
    const __m128i sign = _mm_srai_epi16(k, 15);
    const __m128i ak = _mm_sub_epi16(_mm_xor_si128(k, sign), sign);
    const __m128i m = _mm_mullo_epi16(ak, w);  // <= 127 * 255
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(m, _mm_set1_epi16(-32639)), 6);
    return _mm_add_epi16(o, _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
}
#endif

#if defined(__SSE2__)
// Four pixels at p blended toward c by the 16-bit lane weights wLo (pixels 0, 1) and
// wHi (2, 3), whose alpha lanes are 0.
inline __m128i Blend4(__m128i p, __m128i tHalf, __m128i wLo, __m128i wHi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Lerp16(_mm_unpacklo_epi8(p, zero), tHalf, wLo);
    const __m128i hi = Lerp16(_mm_unpackhi_epi8(p, zero), tHalf, wHi);
    return _mm_packus_epi16(lo, hi);
}
#endif

// BlendPixel of colour c (alpha byte 255) into the pixels o..o + n - 1 of one 64-pixel
// tile row with weights w[0..n): 255 stores c, anything else moves B, G, R by the lerp
// step and keeps A. Full says whether a weight can be 255 at all (soft dabs never
// reach it). The vector forms go in groups of eight pixels aligned within the tile row;
// lanes outside the run get weight 0, which leaves their pixel as it is: w must have
// zero weights around it (see PaddedWeights). Every form writes the same bytes.
template <bool Full>
void BlendTileRowScalar(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c) {
    for (int64_t i = 0; i < n; ++i) row[o + i] = BlendOne(row[o + i], c, w[i]);
}

#if defined(__SSE2__)
template <bool Full>
void BlendTileRowSse2(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cv = _mm_set1_epi32(static_cast<int>(c));
    const __m128i tHalf = _mm_srli_epi16(_mm_unpacklo_epi8(cv, zero), 1);
    const __m128i colorLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);  // A keeps
    const int64_t end = o + n;
    for (int64_t g = o & ~int64_t{7}; g < end; g += 8) {
        const __m128i wb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + (g - o)));
        __m128i* q = reinterpret_cast<__m128i*>(row + g);
        const __m128i full8 = _mm_cmpeq_epi8(wb, _mm_set1_epi8(-1));
        if (Full && (_mm_movemask_epi8(full8) & 0xFF) == 0xFF) {  // a plain store of c
            _mm_storeu_si128(q, cv);
            _mm_storeu_si128(q + 1, cv);
            continue;
        }
        const __m128i w16 = _mm_unpacklo_epi8(wb, zero);  // w0 .. w7
        const __m128i wA = _mm_unpacklo_epi16(w16, w16);  // w0 w0 w1 w1 .. w3 w3
        const __m128i wB = _mm_unpackhi_epi16(w16, w16);  // w4 w4 .. w7 w7
        __m128i a =
            Blend4(_mm_loadu_si128(q), tHalf, _mm_and_si128(_mm_unpacklo_epi32(wA, wA), colorLanes),
                   _mm_and_si128(_mm_unpackhi_epi32(wA, wA), colorLanes));
        __m128i b = Blend4(_mm_loadu_si128(q + 1), tHalf,
                           _mm_and_si128(_mm_unpacklo_epi32(wB, wB), colorLanes),
                           _mm_and_si128(_mm_unpackhi_epi32(wB, wB), colorLanes));
        if (Full) {  // weight 255 is a plain store of c, alpha included
            const __m128i full16 = _mm_unpacklo_epi8(full8, full8);
            const __m128i fullA = _mm_unpacklo_epi16(full16, full16);
            const __m128i fullB = _mm_unpackhi_epi16(full16, full16);
            a = _mm_or_si128(_mm_and_si128(fullA, cv), _mm_andnot_si128(fullA, a));
            b = _mm_or_si128(_mm_and_si128(fullB, cv), _mm_andnot_si128(fullB, b));
        }
        _mm_storeu_si128(q, a);
        _mm_storeu_si128(q + 1, b);
    }
}

// Eight pixels to a register: the 16-bit lanes of pixels 0, 1, 4, 5 and of 2, 3, 6, 7,
// their weights spread to the B, G, R lanes by one byte shuffle each.
__attribute__((target("avx2"))) inline __m256i Lerp16Avx2(__m256i o, __m256i tHalf, __m256i w) {
    const __m256i k = _mm256_sub_epi16(tHalf, _mm256_srli_epi16(o, 1));
    const __m256i sign = _mm256_srai_epi16(k, 15);
    const __m256i ak = _mm256_sub_epi16(_mm256_xor_si256(k, sign), sign);
    const __m256i m = _mm256_mullo_epi16(ak, w);
    const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(m, _mm256_set1_epi16(-32639)), 6);
    return _mm256_add_epi16(o, _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign));
}

template <bool Full>
__attribute__((target("avx2"))) void BlendTileRowAvx2(uint32_t* row, int64_t o, int64_t n,
                                                      const uint8_t* w, uint32_t c) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cv = _mm256_set1_epi32(static_cast<int>(c));
    const __m256i tHalf = _mm256_srli_epi16(_mm256_unpacklo_epi8(cv, zero), 1);
    constexpr char z = -128;  // a shuffle index that gives 0
    // Lane 0 holds weights 0..7 as does lane 1; each pixel's B, G, R lanes take its own.
    const __m256i spreadLo = _mm256_setr_epi8(0, z, 0, z, 0, z, z, z, 1, z, 1, z, 1, z, z, z,  //
                                              4, z, 4, z, 4, z, z, z, 5, z, 5, z, 5, z, z, z);
    const __m256i spreadHi = _mm256_setr_epi8(2, z, 2, z, 2, z, z, z, 3, z, 3, z, 3, z, z, z,  //
                                              6, z, 6, z, 6, z, z, z, 7, z, 7, z, 7, z, z, z);
    const int64_t end = o + n;
    for (int64_t g = o & ~int64_t{7}; g < end; g += 8) {
        const __m128i wb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + (g - o)));
        __m256i* q = reinterpret_cast<__m256i*>(row + g);
        const __m128i full8 = _mm_cmpeq_epi8(wb, _mm_set1_epi8(-1));
        const __m256i wv = _mm256_broadcastq_epi64(wb);
        const __m256i p = _mm256_loadu_si256(q);
        const __m256i lo =
            Lerp16Avx2(_mm256_unpacklo_epi8(p, zero), tHalf, _mm256_shuffle_epi8(wv, spreadLo));
        const __m256i hi =
            Lerp16Avx2(_mm256_unpackhi_epi8(p, zero), tHalf, _mm256_shuffle_epi8(wv, spreadHi));
        __m256i out = _mm256_packus_epi16(lo, hi);  // pixels 0..3 | 4..7, in order
        if (Full)  // weight 255 is a plain store of c, alpha included
            out = _mm256_blendv_epi8(out, cv, _mm256_cvtepi8_epi32(full8));
        _mm256_storeu_si256(q, out);
    }
}
#endif

template <bool Full>
void BlendTileRow(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c) {
#if defined(__SSE2__)
    if (composite::CpuHasAvx2())
        BlendTileRowAvx2<Full>(row, o, n, w, c);
    else
        BlendTileRowSse2<Full>(row, o, n, w, c);
#else
    BlendTileRowScalar<Full>(row, o, n, w, c);
#endif
}

// Keeps the maximum of the values o..o + n - 1 of one 64-value tile row and w[0..n)
// and returns the mask of the 16-value groups' values that rose: bit i of the result
// stands for value (o & ~15) + i of the row, up to 64 bits. With SSE2 in groups of 16
// aligned within the tile row; lanes outside the run take the zero padding around w
// (see PaddedWeights), and the maximum with 0 keeps a value.
uint64_t MaxValues(uint8_t* row, int64_t o, int64_t n, const uint8_t* w) {
    uint64_t rose = 0;
#if defined(__SSE2__)
    const int64_t g0 = o & ~int64_t{15};
    for (int64_t g = g0, end = o + n; g < end; g += 16) {
        __m128i* q = reinterpret_cast<__m128i*>(row + g);
        const __m128i old = _mm_loadu_si128(q);
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + (g - o)));
        const __m128i now = _mm_max_epu8(old, b);
        _mm_storeu_si128(q, now);
        const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(old, now)));
        rose |= uint64_t{same ^ 0xFFFFu} << (g - g0);
    }
#else
    for (int64_t i = 0; i < n; ++i) {
        if (w[i] <= row[o + i]) continue;
        row[o + i] = w[i];
        rose |= uint64_t{1} << (o + i - (o & ~int64_t{15}));
    }
#endif
    return rose;
}

// Blends row y of the image from column x0 with weights w[0..n), tile by tile,
// creating the tiles (as BlendPixel does for every pixel it is given, whatever the
// weight).
template <bool Full>
void BlendRun(TiledImage& img, int64_t y, int64_t x0, int64_t n, const uint8_t* w, uint32_t c) {
    const int32_t ty = TileGrid::TileOf(static_cast<int32_t>(y));
    const int32_t oy = TileGrid::OffsetInTile(static_cast<int32_t>(y));
    for (int64_t x = x0, end = x0 + n; x < end;) {
        const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
        const int64_t segEnd = std::min<int64_t>(end, int64_t{tx + 1} * TileSize);
        if (Surface* tile = img.WritableTile(tx, ty))
            BlendTileRow<Full>(tile->PixelRow(oy), TileGrid::OffsetInTile(static_cast<int32_t>(x)),
                               segEnd - x, w + (x - x0), c);
        x = segEnd;
    }
}

// Keeps the maximum of mask row y and w[0..n) from column x0 (w padded as from
// PaddedWeights). A tile is created only where a value rises (an absent tile holds 0).
// The values that rose go into the mask's rise log, if any.
void MaxRun(TiledMask& mask, int64_t y, int64_t x0, int64_t n, const uint8_t* w) {
    RiseLog* const log = mask.GetRiseLog();
    const int32_t ty = TileGrid::TileOf(static_cast<int32_t>(y));
    const int32_t oy = TileGrid::OffsetInTile(static_cast<int32_t>(y));
    for (int64_t x = x0, end = x0 + n; x < end;) {
        const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
        const int64_t segEnd = std::min<int64_t>(end, int64_t{tx + 1} * TileSize);
        const uint8_t* wi = w + (x - x0);
        Plane* tile = mask.GetTile(tx, ty);
        if (!tile && *std::max_element(wi, wi + (segEnd - x)) > 0) tile = mask.WritableTile(tx, ty);
        if (tile) {
            const int32_t o = TileGrid::OffsetInTile(static_cast<int32_t>(x));
            const uint64_t rose = MaxValues(tile->Row(oy), o, segEnd - x, wi);
            if (rose != 0 && log) {
                const int32_t g = static_cast<int32_t>(x) - o + (o & ~15);  // column of bit 0
                log->Add(static_cast<int32_t>(y), g + __builtin_ctzll(rose),
                         g + 63 - __builtin_clzll(rose));
            }
        }
        x = segEnd;
    }
}

// The same for one value at (x, y) (vertical spans go pixel by pixel).
void MaxValue(TiledMask& mask, int32_t x, int32_t y, int32_t w) {
    if (w <= mask.GetChannelValue(x, y)) return;
    if (Plane* tile = mask.WritableTile(TileGrid::TileOf(x), TileGrid::TileOf(y))) {
        tile->Row(TileGrid::OffsetInTile(y))[TileGrid::OffsetInTile(x)] = static_cast<uint8_t>(w);
        if (RiseLog* log = mask.GetRiseLog()) log->Add(y, x, x);
    }
}

// The weights of one row of a dab of strength P (A or V) on a grid of G (samples G²):
// inside P (x S >> 8 when soft), on the edge (P x count [x S >> 8]) div G².
template <int G>
void DabRowWeights(const DabDisc& d, const DabRow& row, int64_t P, const SoftField* field,
                   uint8_t* w) {
    constexpr int64_t samples = G * G;
    if (!field) {
        // A whole interior pixel has all G² samples inside, so its weight is P as well:
        // one pass over the row gives every weight.
        SampleCounts<G>(row, G * row.lo - d.CX, row.hi - row.lo + 1, w, P);
        return;
    }
    int64_t ilo = std::max(row.ilo, row.lo), ihi = std::min(row.ihi, row.hi);
    if (ilo > ihi) ilo = row.hi + 1, ihi = row.hi;  // no interior: all edge pixels
    auto edge = [&](int64_t a, int64_t b) {
        if (a > b) return;
        uint8_t* e = w + (a - row.lo);
        SampleCounts<G>(row, G * a - d.CX, b - a + 1, e);  // counts, then weights in place
        for (int64_t j = 0; j <= b - a; ++j)
            e[j] = static_cast<uint8_t>(((P * e[j] * field->At(a + j)) >> 8) / samples);
    };
    // Left to right: each part may scribble past its end (w has room for 16 more), which
    // the next part overwrites.
    edge(row.lo, ilo - 1);
    if (ilo <= ihi) field->Weights(ilo, ihi, P, w + (ilo - row.lo));
    edge(ihi + 1, row.hi);
}

// ---------------------------------------------------------------------------------------
// Image dab: opacity A (x S >> 8 when soft) inside, (A x count [x S >> 8]) div 16 on the
// edge, where count is the number of the pixel's 16 quarter-pixel samples inside.

// The rows of a dab of strength P (an image dab's opacity A, a coverage dab's value V)
// on the disc d of G sub-pixels a pixel, top to bottom: row(y, x0, n, w) takes pixels
// x0..x0 + n - 1 of row y with the weights w[0..n), padded as from PaddedWeights.
// Without cornerTest (coverage dabs up to radius 3) every pixel of the box is taken as
// an edge pixel.
template <int G, class Row>
void DabRows(const DabDisc& d, bool soft, bool cornerTest, int64_t P, Row rowFn) {
    uint8_t* w = PaddedWeights(d.bx1 - d.bx0 + 1);
    std::optional<SoftField> field;
    if (soft) field.emplace(d, G);
    ChordWalker chords(d.R, d.R2);
    int64_t top = chords(d.G * d.by0 - d.CY);
    for (int64_t y = d.by0; y <= d.by1; ++y) {
        DabRow row;
        top = ClassifyRow<G>(d, y, top, chords, row);
        if (!cornerTest) {
            row.lo = d.bx0;
            row.hi = d.bx1;
            row.ilo = 1;
            row.ihi = 0;
        }
        // From the centre down every row's pixels lie within the previous row's.
        const bool below = row.ay >= 0;
        if (row.lo > row.hi) {
            if (below) break;
            if (soft) field->Next();
            continue;
        }
        DabRowWeights<G>(d, row, P, soft ? &*field : nullptr, w);
        EndWeights(w, row.hi - row.lo + 1);
        rowFn(y, row.lo, row.hi - row.lo + 1, w);
        if (soft) below ? field->Next(row.lo, row.hi) : field->Next();
    }
}

// The weights of whole dabs, for dabs drawn again at the same radius, strength and
// hardness (a stroke at a steady width, or one whose pressure moves among a few
// widths). A pixel's weight depends only on where it lies from the centre on the
// dab's grid of G sub-pixels, so all dabs whose centres share one position within a
// pixel (one of G² phases) have the same weights, moved by whole pixels. A phase's
// table is made by the dab's own row code on a disc with that phase, the second time a
// dab asks for it; drawing from the table then gives the same runs with the same
// weights, cut to the dab's box. The tables of radii up to kMaxRadius pixels are kept
// up to kBudget bytes and kMaxEntries kinds of dab in all, and all dropped when more
// are needed.
template <int G>
class DabWeightCache {
public:
    static constexpr int64_t kMaxRadius = 64;
    static constexpr size_t kBudget = size_t{4} << 20;
    static constexpr size_t kMaxEntries = 256;
    static constexpr int64_t kPad = 16;  // zero bytes before and after every table row

    struct Key {
        int64_t R, strength;
        bool soft, cornerTest;
        bool operator==(const Key& o) const {
            return R == o.R && strength == o.strength && soft == o.soft &&
                   cornerTest == o.cornerTest;
        }
    };

    struct Table {
        int64_t side = 0;              // rows and columns of the table, in pixels
        int64_t stride = 0;            // bytes from one row's weights to the next
        std::vector<int32_t> lo, hi;   // the run of each row (empty when lo > hi)
        std::vector<uint8_t> weights;  // each row padded with zeros before and after
        const uint8_t* Row(int64_t t) const { return weights.data() + t * stride + kPad; }
    };

    // The table of disc d's phase, or null (draw the dab directly). kx, ky: how far, in
    // whole pixels, the dab lies from the table. rows(disc, row) is the dab's row code.
    template <class Rows>
    const Table* Find(const DabDisc& d, const Key& key, Rows rows, int64_t& kx, int64_t& ky) {
        if (d.R < 1 || d.R > G * kMaxRadius) return nullptr;
        Entry* e = last_ && last_->key == key ? last_ : nullptr;
        for (size_t i = 0; !e && i < entries_.size(); ++i)
            if (entries_[i]->key == key) e = entries_[i].get();
        if (!e) {
            if (entries_.size() >= kMaxEntries) Clear();
            entries_.push_back(std::make_unique<Entry>());
            e = entries_.back().get();
            e->key = key;
        }
        last_ = e;
        const int64_t px = FloorMod(d.CX), py = FloorMod(d.CY);
        const int64_t K = d.R / G + 3;
        const size_t phase = static_cast<size_t>(py * G + px);
        Table& t = e->phases[phase];
        if (t.side == 0) {
            if (!e->asked[phase]) {  // a dab drawn once may be the only one
                e->asked[phase] = true;
                return nullptr;
            }
            const size_t bytes = static_cast<size_t>((2 * K + 2) * (2 * K + 2 + 2 * kPad));
            if (bytes_ + bytes > kBudget) {
                Clear();
                return Find(d, key, rows, kx, ky);
            }
            Build(t, d, K, px, py, rows);
            bytes_ += bytes;
        }
        kx = (d.CX - px) / G - K;
        ky = (d.CY - py) / G - K;
        return &t;
    }

private:
    struct Entry {
        Key key{};
        Table phases[G * G];
        bool asked[G * G] = {};
    };

    static int64_t FloorMod(int64_t v) { return ((v % G) + G) % G; }

    void Clear() {
        entries_.clear();
        last_ = nullptr;
        bytes_ = 0;
    }

    // The disc centred at sub-pixel (G K + px, G K + py): with K above the radius in
    // pixels plus two, its box of 2K + 2 pixels holds every pixel a dab of it can touch.
    template <class Rows>
    static void Build(Table& t, const DabDisc& real, int64_t K, int64_t px, int64_t py, Rows rows) {
        DabDisc d = real;
        d.CX = G * K + px;
        d.CY = G * K + py;
        d.bx0 = d.by0 = 0;
        d.bx1 = d.by1 = 2 * K + 1;
        t.side = 2 * K + 2;
        t.stride = t.side + 2 * kPad;
        t.lo.assign(static_cast<size_t>(t.side), 1);
        t.hi.assign(static_cast<size_t>(t.side), 0);
        t.weights.assign(static_cast<size_t>(t.side * t.stride), 0);
        rows(d, [&](int64_t y, int64_t x0, int64_t n, const uint8_t* w) {
            t.lo[static_cast<size_t>(y)] = static_cast<int32_t>(x0);
            t.hi[static_cast<size_t>(y)] = static_cast<int32_t>(x0 + n - 1);
            std::memcpy(t.weights.data() + y * t.stride + kPad + x0, w, static_cast<size_t>(n));
        });
    }

    std::vector<std::unique_ptr<Entry>> entries_;
    Entry* last_ = nullptr;
    size_t bytes_ = 0;
};

thread_local DabWeightCache<4> tlImageDabs;
thread_local DabWeightCache<5> tlCoverageDabs;

// Draws the dab of disc d from a table of its weights: row(y, x0, n, w) as the row code
// would, with the runs cut to the dab's box.
template <int G, class Row>
void DabFromTable(const DabDisc& d, const typename DabWeightCache<G>::Table& t, int64_t kx,
                  int64_t ky, Row row) {
    const int64_t y0 = std::max(d.by0, ky), y1 = std::min(d.by1, ky + t.side - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        const int64_t r = y - ky;
        const int64_t lo = t.lo[static_cast<size_t>(r)] + kx,
                      hi = t.hi[static_cast<size_t>(r)] + kx;
        const int64_t a = std::max(lo, d.bx0), b = std::min(hi, d.bx1);
        if (a > b) continue;
        const uint8_t* w = t.Row(r) + (a - kx);
        if (a != lo || b != hi) {
            // Cut by the box: the kernels read whole groups around the run, which must
            // hold zeros, not the weights of the pixels cut off.
            uint8_t* padded = PaddedWeights(b - a + 1);
            std::memcpy(padded, w, static_cast<size_t>(b - a + 1));
            EndWeights(padded, b - a + 1);
            w = padded;
        }
        row(y, a, b - a + 1, w);
    }
}

}  // namespace

void TiledImage::DrawDab(uint32_t color, bool soft, float cx, float cy, float r, float alpha) {
    if (!std::isfinite(alpha)) return;
    if (r < 3) soft = false;
    DabDisc d;
    if (!SetUpDisc(4, cx, cy, r, 0.0, GridPixelWidth(), GridPixelHeight(), d)) return;
    // Brushes pass alpha in 0..1; the clamp keeps every opacity a byte for anything else.
    const int64_t A = std::clamp(TruncToInt(255.0 * static_cast<double>(alpha)), 0, 255);
    const uint32_t c = color | 0xFF000000u;
    const auto rows = [soft, A](const DabDisc& disc, auto row) {
        DabRows<4>(disc, soft, true, A, row);
    };
    int64_t kx, ky;
    if (const auto* t = tlImageDabs.Find(d, {d.R, A, soft, false}, rows, kx, ky)) {
        // A small dab mostly lies in one tile: that tile is looked up once, at its first
        // run (as BlendRun would create it).
        const bool oneTile = TileGrid::TileOf(static_cast<int32_t>(d.bx0)) ==
                                 TileGrid::TileOf(static_cast<int32_t>(d.bx1)) &&
                             TileGrid::TileOf(static_cast<int32_t>(d.by0)) ==
                                 TileGrid::TileOf(static_cast<int32_t>(d.by1));
        const auto draw = [&](auto full) {
            constexpr bool Full = decltype(full)::value;
            if (!oneTile) {
                DabFromTable<4>(d, *t, kx, ky,
                                [&](int64_t y, int64_t x0, int64_t n, const uint8_t* w) {
                                    BlendRun<Full>(*this, y, x0, n, w, c);
                                });
                return;
            }
            Surface* tile = nullptr;
            bool looked = false;
            DabFromTable<4>(d, *t, kx, ky, [&](int64_t y, int64_t x0, int64_t n, const uint8_t* w) {
                if (!looked) {
                    looked = true;
                    tile = WritableTile(TileGrid::TileOf(static_cast<int32_t>(x0)),
                                        TileGrid::TileOf(static_cast<int32_t>(y)));
                }
                if (tile)
                    BlendTileRow<Full>(
                        tile->PixelRow(TileGrid::OffsetInTile(static_cast<int32_t>(y))),
                        TileGrid::OffsetInTile(static_cast<int32_t>(x0)), n, w, c);
            });
        };
        if (soft)  // every opacity is below 255
            draw(std::false_type{});
        else
            draw(std::true_type{});
        return;
    }
    DabRows<4>(d, soft, true, A, [&](int64_t y, int64_t x0, int64_t n, const uint8_t* w) {
        if (soft)  // every opacity is below 255
            BlendRun<false>(*this, y, x0, n, w, c);
        else
            BlendRun<true>(*this, y, x0, n, w, c);
    });
}

// The same dab on a plain surface (Surface::BlendPixel writes what BlendOne does). Its own
// guards: centre and radius within 2^24 pixels (NaN refused), any opacity clamped.
void Surface::DrawDab(uint32_t color, bool soft, float X, float Y, float radius, float opacity) {
    constexpr double kFar = 16777216.0;
    if (!(std::fabs(X) <= kFar && std::fabs(Y) <= kFar && std::fabs(radius) <= kFar)) return;
    if (radius < 3) soft = false;
    DabDisc d;
    if (!SetUpDisc(4, X, Y, radius, 0.0, width_, height_, d, kFar)) return;
    if (d.R2 == 0) return;  // every corner is outside
    const int64_t A = std::clamp<int64_t>(TruncToInt64(static_cast<double>(opacity) * 255), 0, 255);
    const uint32_t c = color | 0xFF000000u;
    DabRows<4>(d, soft, true, A, [&](int64_t y, int64_t x0, int64_t n, const uint8_t* w) {
        uint32_t* row = PixelRow(static_cast<int32_t>(y));
        // The group kernel writes whole aligned groups of eight: those must lie in the row.
        const int64_t end = x0 + n, grouped = std::min<int64_t>(end, width_ & ~int32_t{7});
        if (grouped > x0) {
            if (soft)
                BlendTileRow<false>(row, x0, grouped - x0, w, c);
            else
                BlendTileRow<true>(row, x0, grouped - x0, w, c);
        }
        for (int64_t x = std::max(grouped, x0); x < end; ++x)
            row[x] = BlendOne(row[x], c, w[x - x0]);
    });
}

namespace dab_kernels {

void BlendRowScalar(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c, bool full) {
    full ? BlendTileRowScalar<true>(row, o, n, w, c) : BlendTileRowScalar<false>(row, o, n, w, c);
}
#if defined(__SSE2__)
void BlendRowSse2(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c, bool full) {
    full ? BlendTileRowSse2<true>(row, o, n, w, c) : BlendTileRowSse2<false>(row, o, n, w, c);
}
void BlendRowAvx2(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c, bool full) {
    full ? BlendTileRowAvx2<true>(row, o, n, w, c) : BlendTileRowAvx2<false>(row, o, n, w, c);
}
#endif

}  // namespace dab_kernels

// ---------------------------------------------------------------------------------------
// Coverage dab: V = value x alpha; V (x S >> 8 when soft) inside, (V x count [x S >> 8])
// div 25 on the edge; up to r = 3 every pixel of the box counts as an edge pixel.

void TiledMask::DrawChannelDab(uint8_t value, float cx, float cy, float r, float alpha, bool soft) {
    if (!(r > 0) || !std::isfinite(alpha)) return;
    DabDisc d;
    if (!SetUpDisc(5, cx, cy, r, 0.0, GridPixelWidth(), GridPixelHeight(), d)) return;
    if (d.R2 == 0) return;
    // Brushes pass alpha in 0..1; the clamp keeps every value a byte for anything else.
    const int64_t V =
        std::clamp(TruncToInt(static_cast<double>(value) * static_cast<double>(alpha)), 0, 255);
    if (V == 0) return;  // nothing can rise
    const bool cornerTest = r > 3;
    const auto maxRow = [this](int64_t y, int64_t x0, int64_t n, const uint8_t* w) {
        MaxRun(*this, y, x0, n, w);
    };
    const auto rows = [soft, cornerTest, V](const DabDisc& disc, auto row) {
        DabRows<5>(disc, soft, cornerTest, V, row);
    };
    int64_t kx, ky;
    if (const auto* t = tlCoverageDabs.Find(d, {d.R, V, soft, cornerTest}, rows, kx, ky))
        DabFromTable<5>(d, *t, kx, ky, maxRow);
    else
        DabRows<5>(d, soft, cornerTest, V, maxRow);
}

// ---------------------------------------------------------------------------------------
// Spans: pixel p is covered where |64p + i - M| < H for the sub-positions i = 0..63,
// with M the midpoint and H the half length in 1/64 pixel; w = (V x count) div 64.

namespace {

struct SpanSetup {
    int64_t H, M, V;
    int64_t p0, p1;  // the pixels along the span, clipped to [0, limit)
    int64_t f0, f1;  // the wholly covered pixels among them (f0 > f1: none)
};

bool SetUpSpan(uint8_t value, float a, float b, float alpha, int32_t limit, SpanSetup& s) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(alpha)) return false;
    // Ends beyond any pixel coordinate come only from damaged data; refusing them keeps
    // every sum below in range.
    if (std::fabs(a) > TiledMask::MaxSpanEnd || std::fabs(b) > TiledMask::MaxSpanEnd) return false;
    const double da = a, db = b;
    s.p0 = std::max<int64_t>(TruncToInt(da - 1), 0);
    s.p1 = std::min<int64_t>(TruncToInt(db + 1), limit - 1);
    if (s.p0 > s.p1) return false;
    s.H = TruncToInt64((db - da) / 2 * 64);
    s.M = TruncToInt64((da + db) / 2 * 64);
    s.V = TruncToInt(static_cast<double>(value) * static_cast<double>(alpha)) & 0xFF;
    if (s.V == 0 || s.H <= 0) return false;  // no pixel rises
    // The wholly covered pixels form one run: H > |M - 64p| + 64, that is
    // 64p > M - H + 64 and 64p < M + H - 64.
    s.f0 = std::max(FloorDiv(s.M - s.H + 64, 64) + 1, s.p0);
    s.f1 = std::min(CeilDiv(s.M + s.H - 64, 64) - 1, s.p1);
    return true;
}

// Coverage of pixel p: V when whole, else V x (samples inside) div 64.
int32_t SpanWeight(const SpanSetup& s, int64_t p) {
    const int64_t off = s.M - 64 * p;
    if (s.H > std::abs(off) + 64) return static_cast<int32_t>(s.V);
    // i in 0..63 with off - H < i < off + H
    const int64_t lo = std::max<int64_t>(off - s.H + 1, 0),
                  hi = std::min<int64_t>(off + s.H - 1, 63);
    const int64_t count = hi >= lo ? hi - lo + 1 : 0;
    return static_cast<int32_t>(s.V * count / 64);
}

}  // namespace

void TiledMask::DrawChannelSpanH(int32_t y, uint8_t value, float a, float b, float alpha) {
    if (y < 0 || y >= GridPixelHeight()) return;
    SpanSetup s;
    if (!SetUpSpan(value, a, b, alpha, GridPixelWidth(), s)) return;
    const int64_t f0 = s.f0, f1 = s.f1;
    const int64_t n = s.p1 - s.p0 + 1;
    uint8_t* w = PaddedWeights(n);
    for (int64_t x = s.p0; x <= s.p1; ++x) {
        if (x >= f0 && x <= f1) {  // the whole pixels: one run of V
            std::memset(w + (x - s.p0), static_cast<int>(s.V), static_cast<size_t>(f1 - x + 1));
            x = f1;
            continue;
        }
        w[x - s.p0] = static_cast<uint8_t>(SpanWeight(s, x));
    }
    EndWeights(w, n);
    MaxRun(*this, y, s.p0, n, w);
}

void TiledMask::DrawChannelSpanV(int32_t x, uint8_t value, float a, float b, float alpha) {
    if (x < 0 || x >= GridPixelWidth()) return;
    SpanSetup s;
    if (!SetUpSpan(value, a, b, alpha, GridPixelHeight(), s)) return;
    const int64_t f0 = s.f0, f1 = s.f1;
    const int32_t tx = TileOf(x), ox = OffsetInTile(x);
    for (int64_t y = s.p0; y <= s.p1; ++y) {
        if (y >= f0 && y <= f1) {
            // Whole pixels down to the end of this tile or of the run.
            const int32_t ty = TileOf(static_cast<int32_t>(y));
            const int64_t end = std::min<int64_t>(f1, int64_t{ty + 1} * TileSize - 1);
            if (Plane* t = WritableTile(tx, ty)) {
                const uint8_t v = static_cast<uint8_t>(s.V);
                for (int64_t yy = y; yy <= end; ++yy) {
                    uint8_t& p = t->Row(OffsetInTile(static_cast<int32_t>(yy)))[ox];
                    if (p >= v) continue;
                    p = v;
                    if (riseLog_) riseLog_->Add(static_cast<int32_t>(yy), x, x);
                }
            }
            y = end;
            continue;
        }
        MaxValue(*this, x, static_cast<int32_t>(y), SpanWeight(s, y));
    }
}

// ---------------------------------------------------------------------------------------
// Blur dab: every pixel with all four corners strictly inside the disc takes the box
// mean of the source over rows y - k..y + k and columns x - k..x + k (reads clamped
// into the source), at opacity S.
//
// Instead of (2k+1)² reads per pixel the box sums come from running sums: per source
// column the sum over the 2k+1 clamped rows of the current pixel row, updated by one
// row in and one row out per pixel row, then prefix sums along the row. Integer sums
// are exact in any order, so the result is the direct sum's to the byte; the cost is
// O((2r + 2k)²) reads per dab instead of O(r² k²).

void TiledImage::DrawBlurDab(const TiledImage& source, int32_t k, float cx, float cy, float r) {
    if (&source == this) return;
    k = std::clamp(k, 1, MaxBlurHalfSize);  // 0 means 1; negative sizes are meaningless
    DabDisc d;
    if (!SetUpDisc(4, cx, cy, r, 1.0, GridPixelWidth(), GridPixelHeight(), d)) return;
    if (d.R2 == 0) return;  // no corner can be inside (and S would divide by zero)
    const uint32_t D = static_cast<uint32_t>((2 * k + 1) * (2 * k + 1));

    // The rows and columns that hold drawn pixels.
    std::vector<DabRow> rows;
    int64_t ry0 = -1, cx0 = INT64_MAX, cx1 = INT64_MIN;
    ChordWalker chords(d.R, d.R2);
    int64_t top = chords(d.G * d.by0 - d.CY);
    for (int64_t y = d.by0; y <= d.by1; ++y) {
        DabRow row;
        top = ClassifyRow<4>(d, y, top, chords, row);
        if (row.ilo > row.ihi) {
            if (ry0 >= 0) rows.push_back(row);  // keep the rows contiguous
            continue;
        }
        if (ry0 < 0) ry0 = y;
        rows.push_back(row);
        cx0 = std::min(cx0, row.ilo);
        cx1 = std::max(cx1, row.ihi);
    }
    if (ry0 < 0) return;
    while (rows.back().ilo > rows.back().ihi) rows.pop_back();
    const int64_t ry1 = ry0 + static_cast<int64_t>(rows.size()) - 1;

    const int64_t W = source.Width(), H = source.Height();
    uint8_t* soft = PaddedWeights(cx1 - cx0 + 1);
    SoftField field(d, 4);  // at row by0; Next() moves it down
    for (int64_t y = d.by0; y < ry0; ++y) field.Next();
    std::vector<uint32_t> out(static_cast<size_t>(cx1 - cx0 + 1));
    if (W < 1 || H < 1) {
        // Every read gives the fill colour, and so does every mean.
        const uint32_t c = source.FillColor() | 0xFF000000u;
        for (int64_t y = ry0; y <= ry1; ++y, field.Next()) {
            const DabRow& row = rows[y - ry0];
            if (row.ilo > row.ihi) continue;
            const int64_t n = row.ihi - row.ilo + 1;
            field.Row(row.ilo, row.ihi, soft);
            EndWeights(soft, n);
            BlendRun<true>(*this, y, row.ilo, n, soft, c);
        }
        return;
    }

    // Source columns ca..cb cover every clamped read of the drawn pixels.
    const int64_t ca = std::clamp<int64_t>(cx0 - k, 0, W - 1),
                  cb = std::clamp<int64_t>(cx1 + k, 0, W - 1);
    const int64_t nc = cb - ca + 1;
    std::vector<uint32_t> line(static_cast<size_t>(nc + 4));
    // Per source column the sums of B, G, R and A (unused) over the current window rows.
    std::vector<uint32_t> sums(static_cast<size_t>(4 * (nc + 4)), 0);
    auto clampY = [&](int64_t t) { return std::clamp<int64_t>(t, 0, H - 1); };
    // Adds (sign +1) or removes (-1) m times the source row sy to the column sums.
    auto addRow = [&](int64_t sy, int64_t m, int sign) {
        ReadClampedRow(source, sy, ca, cb, line.data());
        int64_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), mv = _mm_set1_epi16(static_cast<int16_t>(m));
        for (; i + 4 <= nc; i += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
            __m128i lo16 = _mm_unpacklo_epi8(p, zero), hi16 = _mm_unpackhi_epi8(p, zero);
            __m128i v[4];
            if (m == 1) {
                v[0] = _mm_unpacklo_epi16(lo16, zero);
                v[1] = _mm_unpackhi_epi16(lo16, zero);
                v[2] = _mm_unpacklo_epi16(hi16, zero);
                v[3] = _mm_unpackhi_epi16(hi16, zero);
            } else {  // byte x m < 2^20: the 32-bit products from 16-bit halves
                const __m128i loL = _mm_mullo_epi16(lo16, mv), loH = _mm_mulhi_epu16(lo16, mv);
                const __m128i hiL = _mm_mullo_epi16(hi16, mv), hiH = _mm_mulhi_epu16(hi16, mv);
                v[0] = _mm_unpacklo_epi16(loL, loH);
                v[1] = _mm_unpackhi_epi16(loL, loH);
                v[2] = _mm_unpacklo_epi16(hiL, hiH);
                v[3] = _mm_unpackhi_epi16(hiL, hiH);
            }
            __m128i* q = reinterpret_cast<__m128i*>(sums.data() + 4 * i);
            for (int c = 0; c < 4; ++c) {
                const __m128i old = _mm_loadu_si128(q + c);
                _mm_storeu_si128(q + c,
                                 sign > 0 ? _mm_add_epi32(old, v[c]) : _mm_sub_epi32(old, v[c]));
            }
        }
#endif
        for (; i < nc; ++i) {
            const uint32_t p = line[i];
            for (int c = 0; c < 4; ++c) {
                const uint32_t v = ((p >> (8 * c)) & 0xFF) * static_cast<uint32_t>(m);
                sums[4 * i + c] = sign > 0 ? sums[4 * i + c] + v : sums[4 * i + c] - v;
            }
        }
    };
    // Column sums for the first drawn row: each clamped source row with the number of
    // rows t0..t1 that clamp to it.
    const int64_t t0 = ry0 - k, t1 = ry0 + k;
    for (int64_t sy = clampY(t0); sy <= clampY(t1); ++sy) {
        int64_t m = 1;
        if (H == 1)
            m = t1 - t0 + 1;
        else if (sy == 0)
            m = std::min<int64_t>(t1, 0) - t0 + 1;
        else if (sy == H - 1)
            m = t1 - std::max<int64_t>(t0, H - 1) + 1;
        addRow(sy, m, +1);
    }
    // The box sum of a channel is below 255 (2k+1)² < 2^32, so the window can slide in
    // 32-bit arithmetic (the wrap-around of the running value cancels exactly).
    auto col = [&](int64_t c) { return std::clamp<int64_t>(c, 0, W - 1) - ca; };
    const double invD = 1.0 / D;
    auto mean = [&](uint32_t n) {  // n div D, exact
        uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * invD);
        if (q * D > n)
            --q;
        else if ((q + 1) * D <= n)
            ++q;
        return static_cast<uint32_t>(q);
    };
    for (int64_t y = ry0; y <= ry1; ++y, field.Next()) {
        if (y > ry0) {
            const int64_t in = clampY(y + k), outRow = clampY(y - k - 1);
            if (in != outRow) {
                addRow(in, 1, +1);
                addRow(outRow, 1, -1);
            }
        }
        const DabRow& row = rows[y - ry0];
        if (row.ilo > row.ihi) continue;
        field.Row(row.ilo, row.ihi, soft);
        // Columns x - k..x + k, read clamped, for x = ilo; then one in and one out per x.
        uint32_t sb = 0, sg = 0, sr = 0;
        const uint32_t* cs = sums.data();
        for (int64_t c = row.ilo - k; c <= row.ilo + k; ++c) {
            const uint32_t* v = cs + 4 * col(c);
            sb += v[0], sg += v[1], sr += v[2];
        }
        for (int64_t x = row.ilo;; ++x) {
            out[x - row.ilo] = 0xFF000000u | mean(sr) << 16 | mean(sg) << 8 | mean(sb);
            if (x == row.ihi) break;
            const uint32_t* in = cs + 4 * col(x + 1 + k);
            const uint32_t* gone = cs + 4 * col(x - k);
            sb += in[0] - gone[0], sg += in[1] - gone[1], sr += in[2] - gone[2];
        }
        // Each drawn pixel: BlendPixel with its own colour at opacity S.
        const int32_t ty = TileOf(static_cast<int32_t>(y)),
                      oy = OffsetInTile(static_cast<int32_t>(y));
        for (int64_t x = row.ilo; x <= row.ihi;) {
            const int32_t tx = TileOf(static_cast<int32_t>(x));
            const int64_t segEnd = std::min<int64_t>(row.ihi + 1, int64_t{tx + 1} * TileSize);
            if (Surface* t = WritableTile(tx, ty)) {
                uint32_t* px = t->PixelRow(oy) + OffsetInTile(static_cast<int32_t>(x));
                for (int64_t i = 0, m = segEnd - x; i < m; ++i) {
                    const int64_t j = x - row.ilo + i;
                    const uint32_t s = static_cast<uint32_t>(soft[j]);
                    px[i] = s == 255 ? out[j] : LerpPixel(px[i], out[j], s);
                }
            }
            x = segEnd;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Mask-weighted blur: m <= 1 copies the source pixel; otherwise c = 32 - min(m, 31) and
// each channel is (c x centre + the eight neighbours) div (c + 8), read clamped.

void TiledImage::BlurThroughMask(TiledImage& dest, const TiledMask& mask, int32_t x, int32_t y,
                                 int32_t w, int32_t h) const {
    if (&dest == this || w < 1 || h < 1) return;
    // Writes outside the destination grid are dropped: clip the rectangle to it.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + w, dest.GridPixelWidth()) - 1;
    const int64_t y1 = std::min<int64_t>(int64_t{y} + h, dest.GridPixelHeight()) - 1;
    if (x0 > x1 || y0 > y1) return;
    const int64_t n = x1 - x0 + 1;
    const size_t sn = static_cast<size_t>(n);
    std::vector<uint32_t> above(sn + 2), mid(sn + 2), below(sn + 2), plain(sn), result(sn);
    std::vector<uint8_t> m(sn);
    for (int64_t yy = y0; yy <= y1; ++yy) {
        ReadMaskRow(mask, yy, x0, x1, m.data());
        ReadRow(*this, yy, x0, x1, plain.data());
        bool anyBlur = false;
        for (int64_t i = 0; i < n; ++i) anyBlur |= m[i] > 1;
        if (anyBlur) {
            ReadClampedRow(*this, yy - 1, x0 - 1, x1 + 1, above.data());
            ReadClampedRow(*this, yy, x0 - 1, x1 + 1, mid.data());
            ReadClampedRow(*this, yy + 1, x0 - 1, x1 + 1, below.data());
        }
        for (int64_t i = 0; i < n; ++i) {
            if (m[i] <= 1) {
                result[i] = plain[i];
                continue;
            }
            const uint32_t c = 32 - std::min<uint32_t>(m[i], 31), div = c + 8;
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                auto ch = [shift](uint32_t p) { return (p >> shift) & 0xFF; };
                const uint32_t ring = ch(above[i]) + ch(above[i + 1]) + ch(above[i + 2]) +
                                      ch(mid[i]) + ch(mid[i + 2]) + ch(below[i]) +
                                      ch(below[i + 1]) + ch(below[i + 2]);
                out |= ((c * ch(mid[i + 1]) + ring) / div) << shift;
            }
            result[i] = out;
        }
        StoreRun(dest, yy, x0, n, result.data());
    }
}

}  // namespace brisolan
