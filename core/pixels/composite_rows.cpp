#include "pixels/composite_rows.h"

#include <algorithm>
#include <cstring>

#include "pixels/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace brisolan::composite {

namespace {

constexpr uint32_t kAlpha = 0xFF000000u;

// Applies f to the B, G and R bytes of dp (with the matching byte of sp); A of dp kept.
template <typename F>
inline uint32_t MapBgr(uint32_t dp, uint32_t sp, F f) {
    const uint32_t b = f(dp & 0xFFu, sp & 0xFFu);
    const uint32_t g = f((dp >> 8) & 0xFFu, (sp >> 8) & 0xFFu);
    const uint32_t r = f((dp >> 16) & 0xFFu, (sp >> 16) & 0xFFu);
    return (dp & kAlpha) | (r << 16) | (g << 8) | b;
}

}  // namespace

void CopyShortRun(uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
#endif
    for (; i < n; ++i) d[i] = s[i];
}

// ---- Scalar references: the rules exactly as written, one table read per byte. ----

void BlendRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    for (int32_t i = 0; i < n; ++i) {
        d[i] = MapBgr(d[i], s[i], [opacity](uint32_t o, uint32_t t) -> uint32_t {
            return LerpStep(static_cast<uint8_t>(o), static_cast<uint8_t>(t), opacity);
        });
    }
}

void FillBlendRowRef(uint32_t* d, int32_t n, uint32_t color, uint8_t opacity) {
    for (int32_t i = 0; i < n; ++i) {
        d[i] = MapBgr(d[i], color, [opacity](uint32_t o, uint32_t t) -> uint32_t {
            return LerpStep(static_cast<uint8_t>(o), static_cast<uint8_t>(t), opacity);
        });
    }
}

void MaskBlendRowRef(uint32_t* d, const uint8_t* m, int32_t n, uint32_t color) {
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t w = m[i];
        if (w == 0) continue;
        d[i] = MapBgr(d[i], color, [w](uint32_t o, uint32_t t) -> uint32_t {
            return LerpStep(static_cast<uint8_t>(o), static_cast<uint8_t>(t), w);
        });
    }
}

void AddRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    const uint8_t* mul = MulTable[opacity];
    for (int32_t i = 0; i < n; ++i) {
        if (opacity == 255) {
            d[i] = MapBgr(d[i], s[i], [](uint32_t a, uint32_t b) { return std::min(255u, a + b); });
        } else {
            d[i] = MapBgr(d[i], s[i],
                          [mul](uint32_t a, uint32_t b) { return std::min(255u, a + mul[b]); });
        }
    }
}

void SubtractRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    const uint8_t* mul = MulTable[opacity];
    for (int32_t i = 0; i < n; ++i) {
        if (opacity == 255) {
            d[i] = MapBgr(d[i], s[i], [](uint32_t a, uint32_t b) { return a > b ? a - b : 0u; });
        } else {
            d[i] = MapBgr(d[i], s[i],
                          [mul](uint32_t a, uint32_t b) { return a > mul[b] ? a - mul[b] : 0u; });
        }
    }
}

void MultiplyRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    const uint8_t* fade = FadeTable[opacity];
    for (int32_t i = 0; i < n; ++i) {
        if (opacity == 255) {
            d[i] = MapBgr(d[i], s[i],
                          [](uint32_t a, uint32_t b) -> uint32_t { return MulDivTable[a][b]; });
        } else {
            d[i] = MapBgr(d[i], s[i], [fade](uint32_t a, uint32_t b) -> uint32_t {
                return MulTable[a][fade[b]];
            });
        }
    }
}

#if defined(__SSE2__)

// ---- SSE2: four pixels at a time in 16-bit lanes (B, G, R, A, B, G, R, A). ----
//
// Div255 is floor(x / 255) for every x in 0..65535: (x * 0x8081) >> 23, the multiplier
// being 2^23 / 255 rounded up, whose error stays below 1/255 over 16 bits. So a * b div
// 255 (MulTable, MulDivTable, FadeTable) and Trunc(2 * a * |k| / 255) (LerpTable, with
// |k| <= 127) come out exactly as the tables hold them.

namespace {

inline __m128i Div255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

inline __m128i Lo16(__m128i v) {
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i Hi16(__m128i v) {
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
inline __m128i Load(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The lerp step on eight 16-bit lanes: o and t bytes, w2 twice the weight (0..510).
// k = (t >> 1) - (o >> 1); the step is Trunc(2 * w * k / 255), the sign applied after
// dividing the magnitude, as the table's truncation toward zero does. The result lies
// in 0..255, so the caller's unsigned pack is exact.
inline __m128i Lerp16(__m128i o, __m128i t, __m128i w2) {
    const __m128i k = _mm_sub_epi16(_mm_srli_epi16(t, 1), _mm_srli_epi16(o, 1));
    const __m128i neg = _mm_cmpgt_epi16(_mm_setzero_si128(), k);
    const __m128i mag = _mm_sub_epi16(_mm_xor_si128(k, neg), neg);
    const __m128i q = Div255(_mm_mullo_epi16(mag, w2));
    return _mm_add_epi16(o, _mm_sub_epi16(_mm_xor_si128(q, neg), neg));
}

// Weight lanes for one pixel pair: w on B, G, R and 0 on A (A is then kept).
inline __m128i WeightLanes(uint8_t w) {
    const short w2 = static_cast<short>(2 * w);
    return _mm_set_epi16(0, w2, w2, w2, 0, w2, w2, w2);
}

}  // namespace

void BlendRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    const __m128i w2 = WeightLanes(opacity);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = Load(d + i), sv = Load(s + i);
        const __m128i lo = Lerp16(Lo16(dv), Lo16(sv), w2);
        const __m128i hi = Lerp16(Hi16(dv), Hi16(sv), w2);
        Store(d + i, _mm_packus_epi16(lo, hi));
    }
    BlendRowRef(d + i, s + i, n - i, opacity);
}

void FillBlendRow(uint32_t* d, int32_t n, uint32_t color, uint8_t opacity) {
    const __m128i w2 = WeightLanes(opacity);
    const __m128i t = Lo16(_mm_set1_epi32(static_cast<int>(color)));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = Load(d + i);
        const __m128i lo = Lerp16(Lo16(dv), t, w2);
        const __m128i hi = Lerp16(Hi16(dv), t, w2);
        Store(d + i, _mm_packus_epi16(lo, hi));
    }
    FillBlendRowRef(d + i, n - i, color, opacity);
}

void MaskBlendRow(uint32_t* d, const uint8_t* m, int32_t n, uint32_t color) {
    const __m128i t = Lo16(_mm_set1_epi32(static_cast<int>(color)));
    const __m128i noAlpha = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t m4;
        std::memcpy(&m4, m + i, 4);
        if (m4 == 0) continue;  // weight 0 everywhere: nothing changes
        const __m128i m16 = Lo16(_mm_cvtsi32_si128(static_cast<int>(m4)));  // m0 m1 m2 m3
        const __m128i m32 = _mm_unpacklo_epi16(m16, m16);                   // m0 m0 m1 m1 ..
        const __m128i wlo = _mm_and_si128(_mm_unpacklo_epi32(m32, m32), noAlpha);
        const __m128i whi = _mm_and_si128(_mm_unpackhi_epi32(m32, m32), noAlpha);
        const __m128i dv = Load(d + i);
        const __m128i lo = Lerp16(Lo16(dv), t, _mm_add_epi16(wlo, wlo));
        const __m128i hi = Lerp16(Hi16(dv), t, _mm_add_epi16(whi, whi));
        Store(d + i, _mm_packus_epi16(lo, hi));
    }
    MaskBlendRowRef(d + i, m + i, n - i, color);
}

namespace {

// The destination's colour bytes saturate Op (adds or subs) with the source's scaled
// by opacity; the source's A byte is zeroed, so the destination's A stays. Returns how
// many pixels it did (whole groups of four): the reference kernel does the rest.
template <__m128i (*Op)(__m128i, __m128i)>
inline int32_t SaturateRows(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    const __m128i noAlpha = _mm_set1_epi32(0x00FFFFFF);
    const __m128i op = _mm_set1_epi16(opacity);
    int32_t i = 0;
    if (opacity == 255) {
        for (; i + 4 <= n; i += 4) {
            Store(d + i, Op(Load(d + i), _mm_and_si128(Load(s + i), noAlpha)));
        }
    } else {
        for (; i + 4 <= n; i += 4) {
            const __m128i sv = _mm_and_si128(Load(s + i), noAlpha);
            const __m128i lo = Div255(_mm_mullo_epi16(Lo16(sv), op));
            const __m128i hi = Div255(_mm_mullo_epi16(Hi16(sv), op));
            Store(d + i, Op(Load(d + i), _mm_packus_epi16(lo, hi)));
        }
    }
    return i;
}

inline __m128i AddsU8(__m128i a, __m128i b) {
    return _mm_adds_epu8(a, b);
}
inline __m128i SubsU8(__m128i a, __m128i b) {
    return _mm_subs_epu8(a, b);
}

}  // namespace

void AddRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    const int32_t i = SaturateRows<AddsU8>(d, s, n, opacity);
    AddRowRef(d + i, s + i, n - i, opacity);
}

void SubtractRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    const int32_t i = SaturateRows<SubsU8>(d, s, n, opacity);
    SubtractRowRef(d + i, s + i, n - i, opacity);
}

// Even bytes (B, R) and odd bytes (G, A) of four pixels in the low byte of 16-bit
// lanes: masks and shifts only, which keeps the shuffle unit free.
inline __m128i EvenBytes(__m128i v) {
    return _mm_and_si128(v, _mm_set1_epi16(0x00FF));
}
inline __m128i OddBytes(__m128i v) {
    return _mm_srli_epi16(v, 8);
}
// Lanes of bytes back into one vector: even results stay low, odd ones move up.
inline __m128i Merge(__m128i even, __m128i odd) {
    return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}

void MultiplyRowSse2(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    // The source's A byte is set to 255: d * 255 div 255 = d, and a fade of 255 is 255,
    // so the destination's A comes out unchanged without a separate merge.
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kAlpha));
    int32_t i = 0;
    if (opacity == 255) {
        // a * b div 255 with one multiply: the bytes widened to 16-bit lanes, d's as a * 257
        // (the byte twice) and s's as b * 256 + 1, the quotient is the high byte of the high
        // half of their product. That product over 2^24 is a * b / 255 - a * b / (255 * 2^16)
        // + 257 * a / 2^24: the last two terms add up to at least 0 (257 * a >= 256 * a >=
        // a * b * 2^8 / 255) and to at most 257 * 255 / 2^24 < 1 / 255, less than the gap from
        // a * b / 255 up to the next whole number. So the floor is exact for every pair.
        const __m128i ones = _mm_set1_epi8(1);
        for (; i + 4 <= n; i += 4) {
            const __m128i dv = Load(d + i);
            const __m128i sv = _mm_or_si128(Load(s + i), opaque);
            const __m128i lo =
                _mm_mulhi_epu16(_mm_unpacklo_epi8(dv, dv), _mm_unpacklo_epi8(ones, sv));
            const __m128i hi =
                _mm_mulhi_epu16(_mm_unpackhi_epi8(dv, dv), _mm_unpackhi_epi8(ones, sv));
            Store(d + i, _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
        }
    } else {
        const __m128i op = _mm_set1_epi16(opacity);
        const __m128i c255 = _mm_set1_epi16(255);
        for (; i + 4 <= n; i += 4) {
            const __m128i dv = Load(d + i);
            // 255 - s on every byte at once; FadeTable[Opacity][s] = 255 - Opacity * (255 - s) div
            // 255
            const __m128i inv = _mm_xor_si128(_mm_or_si128(Load(s + i), opaque), _mm_set1_epi8(-1));
            const __m128i fe = _mm_sub_epi16(c255, Div255(_mm_mullo_epi16(op, EvenBytes(inv))));
            const __m128i fo = _mm_sub_epi16(c255, Div255(_mm_mullo_epi16(op, OddBytes(inv))));
            const __m128i even = Div255(_mm_mullo_epi16(EvenBytes(dv), fe));
            const __m128i odd = Div255(_mm_mullo_epi16(OddBytes(dv), fo));
            Store(d + i, Merge(even, odd));
        }
    }
    MultiplyRowRef(d + i, s + i, n - i, opacity);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BRISOLAN_HAVE_AVX2_PATH 1

// The same multiply on eight pixels per step, for processors that have AVX2 (chosen at
// run time; the build itself targets plain x86-64). Identical arithmetic, so identical
// bytes: the tests compare it with the reference like every other fast form.
__attribute__((target("avx2"))) inline __m256i Load256(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store256(uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Asks for both rows' bytes some way ahead: a long run (a whole plane) is read from
// memory, and its arithmetic then runs while the lines come instead of after them. Runs
// of a tile or less are in the cache already and are left alone.
constexpr int32_t kPrefetchPixels = 1024;
constexpr int32_t kPrefetchedRun = 16384;
inline void Prefetch(const uint32_t* d, const uint32_t* s) {
    _mm_prefetch(reinterpret_cast<const char*>(d + kPrefetchPixels), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s + kPrefetchPixels), _MM_HINT_T0);
}

// x div 255 as ((x + 1) * 257) >> 16, exact for x in 0..65534 (every product of two bytes):
// an add instead of Div255's shift, which would share the multipliers' ports.
__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_set1_epi16(257));
}

// Eight pixels of the multiply at opacity 255, as the SSE2 form: d's bytes twice in a lane,
// s's byte over a 1, one multiply for sixteen lanes.
__attribute__((target("avx2"))) inline __m256i Multiply255Avx2(__m256i dv, __m256i sv, __m256i ones,
                                                               __m256i opaque) {
    sv = _mm256_or_si256(sv, opaque);
    const __m256i lo =
        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(dv, dv), _mm256_unpacklo_epi8(ones, sv));
    const __m256i hi =
        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(dv, dv), _mm256_unpackhi_epi8(ones, sv));
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

__attribute__((target("avx2"))) void MultiplyRowAvx2(uint32_t* d, const uint32_t* s, int32_t n,
                                                     uint8_t opacity) {
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(kAlpha));
    const __m256i low = _mm256_set1_epi16(0x00FF);
    int32_t i = 0;
    if (opacity == 255) {
        // The SSE2 form up to the first pixel of d on a 32-byte boundary: no store then
        // straddles two cache lines (nor any load of s, when s lies as d does).
        i = std::min(n, static_cast<int32_t>((32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31) /
                            static_cast<int32_t>(sizeof(uint32_t)));
        MultiplyRowSse2(d, s, i, opacity);
        const __m256i ones = _mm256_set1_epi8(1);
        // Each step loads the next pixels before it stores its own: a load that follows a
        // store whose address agrees with it in the low 12 bits waits for it (tiles 16 KiB
        // apart lie so), and s's next pixels then come only after the store ahead of them.
        if (i + 8 <= n) {
            __m256i dv = Load256(d + i), sv = Load256(s + i);
            const bool ahead = n >= kPrefetchedRun;
            for (; i + 16 <= n; i += 8) {
                if (ahead) Prefetch(d + i, s + i);
                const __m256i out = Multiply255Avx2(dv, sv, ones, opaque);
                dv = Load256(d + i + 8);
                sv = Load256(s + i + 8);
                Store256(d + i, out);
            }
            Store256(d + i, Multiply255Avx2(dv, sv, ones, opaque));
            i += 8;
        }
    } else {
        const __m256i op = _mm256_set1_epi16(opacity);
        const __m256i c255 = _mm256_set1_epi16(255);
        const __m256i ones = _mm256_set1_epi8(-1);
        for (; i + 8 <= n; i += 8) {
            const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
            const __m256i inv = _mm256_xor_si256(
                _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)),
                                opaque),
                ones);
            const __m256i fe = _mm256_sub_epi16(
                c255, Div255x16(_mm256_mullo_epi16(op, _mm256_and_si256(inv, low))));
            const __m256i fo = _mm256_sub_epi16(
                c255, Div255x16(_mm256_mullo_epi16(op, _mm256_srli_epi16(inv, 8))));
            const __m256i even = Div255x16(_mm256_mullo_epi16(_mm256_and_si256(dv, low), fe));
            const __m256i odd = Div255x16(_mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), fo));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                                _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
        }
    }
    _mm256_zeroupper();  // the SSE2 tail must not pay for dirty upper halves
    MultiplyRowSse2(d + i, s + i, n - i, opacity);
}

// Byte indices for the AVX-512 form. Shuffles index within each 16-byte quarter: a byte
// twice in a 16-bit lane, the even bytes or the odd ones. The permute that interleaves the
// high bytes of two registers' lanes indexes both: lane j of the first gives byte 2j,
// lane j of the second byte 2j + 1.
struct ByteIndices {
    uint8_t v[64];
};
constexpr ByteIndices MakeBytesTwice(int first) {
    ByteIndices t{};
    for (int j = 0; j < 64; ++j) t.v[j] = static_cast<uint8_t>((j & ~1 & 15) + first);
    return t;
}
constexpr ByteIndices MakeHighByteInterleave() {
    ByteIndices t{};
    for (int j = 0; j < 32; ++j) {
        t.v[2 * j] = static_cast<uint8_t>(2 * j + 1);
        t.v[2 * j + 1] = static_cast<uint8_t>(64 + 2 * j + 1);
    }
    return t;
}
alignas(64) constexpr ByteIndices kEvenBytesTwice = MakeBytesTwice(0);
alignas(64) constexpr ByteIndices kOddBytesTwice = MakeBytesTwice(1);
alignas(64) constexpr ByteIndices kHighByteInterleave = MakeHighByteInterleave();

// The multiply at opacity 255 on sixteen pixels per step, with the AVX-512 byte
// instructions (BW, VBMI, VBMI2; chosen at run time). The products of the SSE2 form, each
// operand built by one instruction: d's even and odd bytes doubled into lanes by a byte
// shuffle; s's even bytes shifted up over a 1 (a double shift with a constant); its odd
// bytes blended into a constant that holds the 1s and an opaque A. One two-register byte
// permute then takes the quotients from the lanes' high bytes, back in pixel order.
struct Multiply255Avx512 {
    __m512i evenTwice, oddTwice, onesBelow, oddBase, interleave;
    __mmask64 greenBytes;

    __attribute__((target("avx512bw,avx512vbmi,avx512vbmi2"))) Multiply255Avx512()
        : evenTwice(_mm512_load_si512(kEvenBytesTwice.v)),
          oddTwice(_mm512_load_si512(kOddBytesTwice.v)),
          onesBelow(_mm512_set1_epi16(0x0100)),  // shifted in: a 1 in the low byte
          // Per pixel: the low bytes of G's and A's lanes 1, A's high byte 255.
          oddBase(_mm512_set1_epi32(static_cast<int>(0xFF010001u))),
          interleave(_mm512_load_si512(kHighByteInterleave.v)),
          greenBytes(0x2222222222222222ull) {}

    __attribute__((target("avx512bw,avx512vbmi,avx512vbmi2"))) __m512i operator()(
        __m512i dv, __m512i sv) const {
        const __m512i me = _mm512_mulhi_epu16(_mm512_shuffle_epi8(dv, evenTwice),
                                              _mm512_shldi_epi16(sv, onesBelow, 8));
        const __m512i mo = _mm512_mulhi_epu16(_mm512_shuffle_epi8(dv, oddTwice),
                                              _mm512_mask_blend_epi8(greenBytes, oddBase, sv));
        return _mm512_permutex2var_epi8(me, interleave, mo);
    }
    // The first count (below 16) pixels, none touched beyond them.
    __attribute__((target("avx512bw,avx512vbmi,avx512vbmi2"))) void Masked(uint32_t* d,
                                                                           const uint32_t* s,
                                                                           int32_t count) const {
        const __mmask16 k = static_cast<__mmask16>((1u << count) - 1);
        _mm512_mask_storeu_epi32(
            d, k, (*this)(_mm512_maskz_loadu_epi32(k, d), _mm512_maskz_loadu_epi32(k, s)));
    }
};

// The first and last pixels of a row go through masked loads and stores. Other opacities
// take the AVX2 form.
__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2"))) void MultiplyRowAvx512(uint32_t* d,
                                                                                  const uint32_t* s,
                                                                                  int32_t n,
                                                                                  uint8_t opacity) {
    if (opacity != 255) {
        MultiplyRowAvx2(d, s, n, opacity);
        return;
    }
    const Multiply255Avx512 step;
    // A masked step up to the first pixel of d on a 64-byte boundary: the whole steps then
    // store (and, when s lies as d does, load) one cache line each.
    int32_t i =
        std::min(n, static_cast<int32_t>((64 - (reinterpret_cast<uintptr_t>(d) & 63)) & 63) /
                        static_cast<int32_t>(sizeof(uint32_t)));
    if (i > 0) step.Masked(d, s, i);
    // Loads of the next pixels before the store, as in the AVX2 form.
    if (i + 16 <= n) {
        __m512i dv = _mm512_loadu_si512(d + i), sv = _mm512_loadu_si512(s + i);
        const bool ahead = n >= kPrefetchedRun;
        for (; i + 32 <= n; i += 16) {
            if (ahead) Prefetch(d + i, s + i);
            const __m512i out = step(dv, sv);
            dv = _mm512_loadu_si512(d + i + 16);
            sv = _mm512_loadu_si512(s + i + 16);
            _mm512_storeu_si512(d + i, out);
        }
        _mm512_storeu_si512(d + i, step(dv, sv));
        i += 16;
    }
    if (i < n) step.Masked(d + i, s + i, n - i);
}

bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool CpuHasAvx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512vbmi") != 0 &&
               __builtin_cpu_supports("avx512vbmi2") != 0;
    }();
    return has;
}

#else

void MultiplyRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    MultiplyRowSse2(d, s, n, o);
}
void MultiplyRowAvx512(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    MultiplyRowSse2(d, s, n, o);
}
bool CpuHasAvx2() {
    return false;
}
bool CpuHasAvx512() {
    return false;
}

#endif

void MultiplyRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity) {
    if (opacity == 255 && CpuHasAvx512())
        MultiplyRowAvx512(d, s, n, opacity);
    else if (CpuHasAvx2())
        MultiplyRowAvx2(d, s, n, opacity);
    else
        MultiplyRowSse2(d, s, n, opacity);
}

#else  // no SSE2: the references are the kernels

void BlendRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    BlendRowRef(d, s, n, o);
}
void FillBlendRow(uint32_t* d, int32_t n, uint32_t c, uint8_t o) {
    FillBlendRowRef(d, n, c, o);
}
void MaskBlendRow(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) {
    MaskBlendRowRef(d, m, n, c);
}
void AddRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    AddRowRef(d, s, n, o);
}
void SubtractRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    SubtractRowRef(d, s, n, o);
}
void MultiplyRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    MultiplyRowRef(d, s, n, o);
}
void MultiplyRowSse2(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    MultiplyRowRef(d, s, n, o);
}
void MultiplyRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    MultiplyRowRef(d, s, n, o);
}
void MultiplyRowAvx512(uint32_t* d, const uint32_t* s, int32_t n, uint8_t o) {
    MultiplyRowRef(d, s, n, o);
}
bool CpuHasAvx2() {
    return false;
}
bool CpuHasAvx512() {
    return false;
}

#endif

}  // namespace brisolan::composite
