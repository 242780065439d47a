// The 32-bit surface: size and alpha rules, pixel access, fills, the compositing
// kernels, the two per-pixel compositors and the fast row kernels against their
// scalar references.
#include "pixels/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "pixels/blend.h"
#include "pixels/composite_rows.h"

namespace brisolan {
namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

bool AllPixels(const Surface& t, uint32_t v) {
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x)
            if (t.GetPixel(x, y) != v) return false;
    return true;
}

void FillRandom(Surface& t, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) t.SetPixel(x, y, rng());
}

TEST(Surface, CreateAndSetSize) {
    Surface t;
    EXPECT_EQ(t.Width(), 4);
    EXPECT_EQ(t.Height(), 4);
    EXPECT_TRUE(AllPixels(t, 0xFF000000u));  // opaque, colour bytes zeroed

    struct Case {
        int32_t w, h, expectW, expectH;
    };
    for (const Case& k :
         {Case{0, 0, 2, 2}, Case{1, 1, 1, 1}, Case{-7, 3, 2, 3}, Case{65, 64, 65, 64}}) {
        Surface s;
        s.Fill(0x12345678);
        EXPECT_TRUE(s.SetSize(k.w, k.h));
        EXPECT_EQ(s.Width(), k.expectW);
        EXPECT_EQ(s.Height(), k.expectH);
        EXPECT_TRUE(AllPixels(s, 0xFF000000u)) << k.w << "x" << k.h;
    }

    // The same size keeps every pixel (callers size the view buffer before each use).
    ASSERT_TRUE(t.SetSize(3, 2));
    FillRandom(t, 1);
    const uint32_t corner = t.GetPixel(2, 1);
    EXPECT_TRUE(t.SetSize(3, 2));
    EXPECT_EQ(t.GetPixel(2, 1), corner);

    // Bottom-up rows of 4-byte pixels, bytes B, G, R, A in memory.
    EXPECT_EQ(t.Rows()[0], 12);
    EXPECT_EQ(t.Rows()[1], 0);
    t.SetPixel(0, 1, 0x80102030u);
    EXPECT_EQ(t.Pixels()[0], 0x30);
    EXPECT_EQ(t.Pixels()[1], 0x20);
    EXPECT_EQ(t.Pixels()[2], 0x10);
    EXPECT_EQ(t.Pixels()[3], 0x80);

    // Absurd sizes are refused and leave the surface as it was.
    EXPECT_FALSE(t.SetSize(Plane::MaxPlaneSide + 1, 10));
    EXPECT_FALSE(t.SetSize(INT32_MAX, INT32_MAX));
    EXPECT_EQ(t.Width(), 3);
    EXPECT_EQ(t.GetPixel(0, 1), 0x80102030u);
}

TEST(Surface, DestroyBufferDeletesThroughTheVirtualDestructor) {
    Surface* t = new Surface;
    ASSERT_TRUE(t->SetSize(100, 100));
    Surface::DestroyBuffer(t);  // ASan reports any leak or double free
    Surface::DestroyBuffer(nullptr);
}

TEST(Surface, PixelAccess) {
    Surface t;
    FillRandom(t, 2);
    EXPECT_EQ(t.GetPixel(-1, -1), t.GetPixel(0, 0));
    EXPECT_EQ(t.GetPixel(99, 99), t.GetPixel(3, 3));
    EXPECT_EQ(t.GetPixel(INT32_MIN, 2), t.GetPixel(0, 2));

    const uint32_t before = t.GetPixel(0, 0);
    t.SetPixel(-1, 0, 0);
    t.SetPixel(4, 0, 0);
    t.SetPixel(0, 4, 0);
    EXPECT_EQ(t.GetPixel(0, 0), before);

    t.SetPixel(1, 2, Rgb(10, 20, 30, 40));
    int32_t a = 0, r = 0, g = 0, b = 0;
    t.GetPixelChannels(1, 2, a, r, g, b, false);
    EXPECT_EQ(a, 40);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    t.GetPixelChannels(1, 2, a, r, g, b, true);
    EXPECT_EQ(a, 80);
    EXPECT_EQ(b, 60);
}

TEST(Surface, BlendPixel) {
    Surface t;
    t.BlendPixel(0, 0, Rgb(1, 2, 3, 0), 255);
    EXPECT_EQ(t.GetPixel(0, 0), Rgb(1, 2, 3, 0));  // whole pixel, A = 0
    t.SetPixel(1, 0, Rgb(0, 0, 0, 77));
    t.BlendPixel(1, 0, Rgb(255, 255, 255, 0), 128);
    EXPECT_EQ(t.GetPixel(1, 0), Rgb(127, 127, 127, 77));  // A unchanged
    t.BlendPixel(1, 0, Rgb(255, 255, 255), 0);
    EXPECT_EQ(t.GetPixel(1, 0), Rgb(127, 127, 127, 77));
    t.BlendPixel(-1, 0, 0, 255);
    t.BlendPixel(0, 4, 0, 255);
    EXPECT_EQ(t.GetPixel(0, 3), 0xFF000000u);
}

TEST(Surface, FillsAndTests) {
    Surface t;
    ASSERT_TRUE(t.SetSize(6, 5));
    t.Fill(0x00FFFFFF);
    EXPECT_TRUE(AllPixels(t, 0x00FFFFFF));
    t.OrPixels(0xFF000000u);
    EXPECT_TRUE(AllPixels(t, 0xFFFFFFFFu));
    EXPECT_TRUE(t.IsUniform(0x00FFFFFF));
    t.SetPixel(5, 4, 0x12FFFFFF);  // only A differs
    EXPECT_TRUE(t.IsUniform(0xAAFFFFFF));
    t.SetPixel(5, 4, 0xFFFFFFFE);
    EXPECT_FALSE(t.IsUniform(0x00FFFFFF));

    // FillRect clips like the plane's fill; FillRectBlend: 0 nothing, 255 stores all
    // 32 bits, otherwise the lerp step with A kept.
    t.Fill(Rgb(0, 0, 0, 9));
    t.FillRect(-2, 3, 4, 9, 0x11223344);
    EXPECT_EQ(t.GetPixel(0, 3), 0x11223344u);
    EXPECT_EQ(t.GetPixel(1, 4), 0x11223344u);
    EXPECT_EQ(t.GetPixel(2, 4), Rgb(0, 0, 0, 9));
    EXPECT_EQ(t.GetPixel(0, 2), Rgb(0, 0, 0, 9));
    t.FillRectBlend(2, 0, 2, 2, Rgb(255, 255, 255, 0), 0);
    EXPECT_EQ(t.GetPixel(2, 0), Rgb(0, 0, 0, 9));
    t.FillRectBlend(2, 0, 2, 2, Rgb(255, 255, 255, 0), 128);
    EXPECT_EQ(t.GetPixel(3, 1), Rgb(127, 127, 127, 9));
    EXPECT_EQ(t.GetPixel(4, 1), Rgb(0, 0, 0, 9));
    t.FillRectBlend(2, 0, 2, 2, Rgb(255, 255, 255, 0), 255);
    EXPECT_EQ(t.GetPixel(3, 1), Rgb(255, 255, 255, 0));
}

// Two 4 x 4 surfaces: a source of one colour and a destination of another.
struct Pair {
    Surface src, dst;
    Pair(uint32_t s, uint32_t d) {
        src.Fill(s);
        dst.Fill(d);
    }
};

TEST(Surface, KernelExamples) {
    using Kernel = void (Surface::*)(Surface&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     uint8_t) const;
    struct Case {
        const char* name;
        Kernel kernel;
        uint32_t src, dst;
        uint8_t opacity;
        uint32_t expect;
    };
    const Case cases[] = {
        {"add", &Surface::AddRectTo, Rgb(200, 200, 200, 3), Rgb(100, 50, 0, 40), 255,
         Rgb(255, 250, 200, 40)},
        {"subtract", &Surface::SubtractRectTo, Rgb(200, 200, 200, 3), Rgb(100, 50, 0, 40), 255,
         Rgb(0, 0, 0, 40)},
        {"add 128", &Surface::AddRectTo, Rgb(200, 200, 200), Rgb(100, 50, 0), 128,
         Rgb(200, 150, 100)},
        {"multiply white", &Surface::MultiplyRectTo, Rgb(255, 255, 255, 0), Rgb(10, 20, 30, 50),
         255, Rgb(10, 20, 30, 50)},
        {"multiply white 77", &Surface::MultiplyRectTo, Rgb(255, 255, 255), Rgb(10, 20, 30), 77,
         Rgb(10, 20, 30)},
        {"multiply white 1", &Surface::MultiplyRectTo, Rgb(255, 255, 255), Rgb(10, 20, 30), 1,
         Rgb(10, 20, 30)},
        {"multiply black", &Surface::MultiplyRectTo, Rgb(0, 0, 0), Rgb(255, 255, 255, 7), 255,
         Rgb(0, 0, 0, 7)},
        {"multiply black 128", &Surface::MultiplyRectTo, Rgb(0, 0, 0), Rgb(255, 255, 255), 128,
         Rgb(127, 127, 127)},
        {"blend 255", &Surface::BlendRectTo, Rgb(1, 2, 3, 4), Rgb(9, 9, 9), 255, Rgb(1, 2, 3, 4)},
        {"blend 128", &Surface::BlendRectTo, Rgb(255, 255, 255, 4), Rgb(0, 0, 0, 60), 128,
         Rgb(127, 127, 127, 60)},
        {"blend 0", &Surface::BlendRectTo, Rgb(255, 255, 255, 4), Rgb(0, 0, 0, 60), 0,
         Rgb(0, 0, 0, 60)},
        {"add 0", &Surface::AddRectTo, Rgb(255, 255, 255), Rgb(5, 5, 5), 0, Rgb(5, 5, 5)},
        {"subtract 0", &Surface::SubtractRectTo, Rgb(255, 255, 255), Rgb(5, 5, 5), 0, Rgb(5, 5, 5)},
        {"multiply 0", &Surface::MultiplyRectTo, Rgb(0, 0, 0), Rgb(5, 5, 5), 0, Rgb(5, 5, 5)},
    };
    for (const Case& k : cases) {
        Pair p(k.src, k.dst);
        (p.src.*k.kernel)(p.dst, 0, 0, 4, 4, 0, 0, k.opacity);
        EXPECT_TRUE(AllPixels(p.dst, k.expect))
            << k.name << ": got " << std::hex << p.dst.GetPixel(0, 0) << " want " << k.expect;
    }

    Pair copy(Rgb(1, 2, 3, 4), Rgb(9, 9, 9));
    copy.src.CopyTo(copy.dst, 0, 0);
    EXPECT_TRUE(AllPixels(copy.dst, Rgb(1, 2, 3, 4)));
}

// Every rectangle kernel against a per-pixel model built from the row references, on
// random pixels and rectangles that hang over every edge.
TEST(Surface, KernelsFollowTheClip) {
    using Kernel = void (Surface::*)(Surface&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     uint8_t) const;
    using RefRow = void (*)(uint32_t*, const uint32_t*, int32_t, uint8_t);
    const struct {
        Kernel kernel;
        RefRow ref;
    } kernels[] = {{&Surface::BlendRectTo, composite::BlendRowRef},
                   {&Surface::AddRectTo, composite::AddRowRef},
                   {&Surface::SubtractRectTo, composite::SubtractRowRef},
                   {&Surface::MultiplyRectTo, composite::MultiplyRowRef}};
    std::mt19937 rng(7);
    Surface src, dst, expect;
    ASSERT_TRUE(src.SetSize(37, 23));
    for (int iter = 0; iter < 200; ++iter) {
        ASSERT_TRUE(dst.SetSize(1 + rng() % 40, 1 + rng() % 30));
        ASSERT_TRUE(expect.SetSize(dst.Width(), dst.Height()));
        FillRandom(src, rng());
        FillRandom(dst, rng());
        const BlitRect in{
            static_cast<int32_t>(rng() % 50),      static_cast<int32_t>(rng() % 40),
            static_cast<int32_t>(rng() % 50) - 10, static_cast<int32_t>(rng() % 40) - 10,
            static_cast<int32_t>(rng() % 50) - 10, static_cast<int32_t>(rng() % 40) - 10};
        const uint8_t opacity = iter % 3 == 0 ? 255 : static_cast<uint8_t>(1 + rng() % 254);
        const auto& k = kernels[iter % 4];
        dst.CopyTo(expect, 0, 0);
        BlitRect r = in;
        if (src.ClipBlit(dst, r)) {
            for (int y = 0; y < r.H; ++y) {
                for (int x = 0; x < r.W; ++x) {
                    uint32_t d = expect.GetPixel(r.dstX + x, r.dstY + y);
                    const uint32_t s = src.GetPixel(r.srcX + x, r.srcY + y);
                    if (opacity == 255 && k.kernel == &Surface::BlendRectTo)
                        d = s;
                    else
                        k.ref(&d, &s, 1, opacity);
                    expect.SetPixel(r.dstX + x, r.dstY + y, d);
                }
            }
        }
        (src.*k.kernel)(dst, in.srcX, in.srcY, in.W, in.H, in.dstX, in.dstY, opacity);
        for (int y = 0; y < dst.Height(); ++y)
            for (int x = 0; x < dst.Width(); ++x)
                ASSERT_EQ(dst.GetPixel(x, y), expect.GetPixel(x, y)) << "iteration " << iter;
    }
}

TEST(Surface, KernelIntoItselfIsRefused) {
    Surface t;
    FillRandom(t, 3);
    const uint32_t before = t.GetPixel(1, 0);
    EXPECT_DEBUG_DEATH(t.CopyRectTo(t, 0, 0, 4, 4, 1, 0), "");
#ifdef NDEBUG
    EXPECT_EQ(t.GetPixel(1, 0), before);
#endif
    (void)before;
}

TEST(Surface, FillRectThroughMask) {
    Surface t;
    Plane mask;
    t.Fill(Rgb(0, 0, 0, 33));
    mask.Fill(255);
    mask.Row(0)[0] = 0;
    t.FillRectThroughMask(mask, 0, 0, 4, 4, 0, 0, Rgb(255, 255, 255, 0));
    EXPECT_EQ(t.GetPixel(1, 1), Rgb(254, 254, 254, 33));  // no separate path for 255
    EXPECT_EQ(t.GetPixel(0, 0), Rgb(0, 0, 0, 33));        // mask 0 leaves the pixel
    t.Fill(Rgb(255, 255, 255));
    t.FillRectThroughMask(mask, 0, 0, 4, 4, 0, 0, Rgb(0, 0, 0));
    EXPECT_EQ(t.GetPixel(3, 3), Rgb(1, 1, 1));

    // The mask is the source of the clip: a mask offset moves the weights.
    mask.Fill(0);
    mask.Row(2)[3] = 255;
    t.Fill(Rgb(0, 0, 0));
    t.FillRectThroughMask(mask, 2, 1, 9, 9, 0, 0, Rgb(255, 0, 0));
    EXPECT_EQ(t.GetPixel(1, 1), Rgb(254, 0, 0));
    EXPECT_EQ(t.GetPixel(3, 2), Rgb(0, 0, 0));
}

TEST(Surface, DrawKeyedTo) {
    Surface bmp, dst;
    const uint32_t key = 0x0000FF;            // pure blue, given without its top byte
    bmp.Fill(Rgb(0, 0, 255));                 // the key with A = 255: skipped
    bmp.SetPixel(1, 0, Rgb(0, 0, 255, 200));  // the key's RGB, A below 255: drawn
    bmp.SetPixel(2, 0, Rgb(10, 20, 30));

    dst.Fill(Rgb(50, 50, 50));
    dst.SetPixel(3, 1, Rgb(50, 50, 50, 0));
    bmp.SetPixel(3, 1, Rgb(10, 20, 30, 255));
    bmp.DrawKeyedTo(dst, 0, 0, key, 255);
    EXPECT_EQ(dst.GetPixel(0, 0), Rgb(50, 50, 50));
    EXPECT_EQ(dst.GetPixel(1, 0), Rgb(0, 0, 255, 200));  // opaque destination: replaced
    EXPECT_EQ(dst.GetPixel(2, 0), Rgb(10, 20, 30));
    EXPECT_EQ(dst.GetPixel(3, 1), Rgb(10, 20, 30));  // BlendPixelOver of an opaque source

    // Below 255 an opaque destination goes through BlendPixelOverOpaque.
    dst.Fill(Rgb(0, 0, 255));
    bmp.DrawKeyedTo(dst, 1, 1, key, 128);
    uint32_t want = Rgb(0, 0, 255);
    BlendPixelOverOpaque(Rgb(10, 20, 30), want, 128);
    EXPECT_EQ(dst.GetPixel(3, 1), want);
    EXPECT_EQ(dst.GetPixel(0, 0), Rgb(0, 0, 255));
}

TEST(Compositor, BlendPixelOver) {
    struct Case {
        uint32_t src, dst;
        uint8_t opacity;
        uint32_t expect;
    };
    const Case cases[] = {
        {0x80FF0000, 0x800000FF, 255, 0xBFA90055},
        {Rgb(9, 8, 7, 255), Rgb(1, 1, 1, 0), 128, Rgb(9, 8, 7, 127)},  // onto A = 0
        {Rgb(9, 8, 7, 200), Rgb(1, 1, 1, 0), 255, Rgb(9, 8, 7, 199)},  // (255 * 200) >> 8
        {Rgb(9, 8, 7, 0), Rgb(1, 2, 3, 4), 255, Rgb(1, 2, 3, 4)},      // sa = 0: nothing
        {Rgb(9, 8, 7, 90), Rgb(1, 2, 3, 4), 0, Rgb(1, 2, 3, 4)},       // opacity 0
        {Rgb(9, 8, 7, 255), Rgb(1, 2, 3, 4), 255, Rgb(9, 8, 7, 255)},  // plain copy
    };
    for (const Case& k : cases) {
        uint32_t d = k.dst;
        BlendPixelOver(k.src, d, k.opacity);
        EXPECT_EQ(d, k.expect) << std::hex << k.src << " over " << k.dst;
    }
}

TEST(Compositor, BlendPixelOverOpaque) {
    uint32_t d = Rgb(0, 0, 255);
    BlendPixelOverOpaque(Rgb(0, 0, 0), d, 128);
    EXPECT_EQ(d, 0xFF00007Fu);  // only blue drops: floor(-255 * 32640 / 65536) = -128

    d = Rgb(100, 100, 100, 255);
    BlendPixelOverOpaque(Rgb(200, 0, 100, 255), d, 255);
    EXPECT_EQ(d, Rgb(200, 0, 100));
    d = Rgb(100, 100, 100);
    BlendPixelOverOpaque(Rgb(200, 0, 100, 0), d, 255);
    EXPECT_EQ(d, Rgb(100, 100, 100));

    // Every channel ends between s and d, for all s, d at a spread of weights.
    for (uint32_t c : {1u, 127u, 64770u / 255u, 254u}) {
        for (int s = 0; s < 256; ++s) {
            for (int dv = 0; dv < 256; ++dv) {
                uint32_t p = Rgb(0, 0, static_cast<uint32_t>(dv));
                BlendPixelOverOpaque(Rgb(0, 0, static_cast<uint32_t>(s), 255), p,
                                     static_cast<uint8_t>(c));
                const int got = static_cast<int>(p & 0xFF);
                ASSERT_GE(got, std::min(s, dv));
                ASSERT_LE(got, std::max(s, dv));
                ASSERT_EQ(p >> 8, 0xFF0000u);
            }
        }
    }
}

// ---- Fast row kernels against the scalar references, exhaustively. ----
//
// Row of 65536 + 3 pixels: pixel i holds every (d, s) byte pair in B (d = i & 255,
// s = i >> 8), the swapped pair in G and a mixed pair in R, with assorted A bytes; the
// odd length and the one-pixel offset exercise the unaligned start and the scalar tail.
struct PairRows {
    std::vector<uint32_t> d, s;
    PairRows() : d(65536 + 4), s(65536 + 4) {
        for (uint32_t i = 0; i < d.size(); ++i) {
            const uint32_t lo = i & 255, hi = (i >> 8) & 255;
            d[i] = ((i * 37) & 255) << 24 | ((lo ^ hi) << 16) | (hi << 8) | lo;
            s[i] = ((i * 91) & 255) << 24 | (((lo * 7) & 255) << 16) | (lo << 8) | hi;
        }
    }
};

using RowKernel = void (*)(uint32_t*, const uint32_t*, int32_t, uint8_t);

void ExpectSameRows(RowKernel fast, RowKernel ref, int firstOpacity, int lastOpacity) {
    static const PairRows rows;
    std::vector<uint32_t> a, b;
    for (int op = firstOpacity; op <= lastOpacity; ++op) {
        a = rows.d;
        b = rows.d;
        fast(a.data() + 1, rows.s.data() + 1, 65536 + 3, static_cast<uint8_t>(op));
        ref(b.data() + 1, rows.s.data() + 1, 65536 + 3, static_cast<uint8_t>(op));
        ASSERT_EQ(a, b) << "opacity " << op;
    }
}

TEST(CompositeRows, FastMatchesReferenceForEveryPairAndOpacity) {
    ExpectSameRows(composite::BlendRow, composite::BlendRowRef, 1, 254);
    ExpectSameRows(composite::AddRow, composite::AddRowRef, 1, 255);
    ExpectSameRows(composite::SubtractRow, composite::SubtractRowRef, 1, 255);
    ExpectSameRows(composite::MultiplyRow, composite::MultiplyRowRef, 1, 255);
    // Every form the multiply chooses between at run time that this processor can run.
    ExpectSameRows(composite::MultiplyRowSse2, composite::MultiplyRowRef, 1, 255);
    if (composite::CpuHasAvx2()) {
        ExpectSameRows(composite::MultiplyRowAvx2, composite::MultiplyRowRef, 1, 255);
    }
    if (composite::CpuHasAvx512()) {
        ExpectSameRows(composite::MultiplyRowAvx512, composite::MultiplyRowRef, 1, 255);
    }
}

// Short rows at every start within a cache line: the kernels' heads up to an aligned
// pixel and their tails (the SSE2 and scalar steps behind AVX2, the masked steps of
// AVX-512), every length up to past two wide steps, the pixels around the row untouched.
TEST(CompositeRows, MultiplyShortRowsMatchReference) {
    std::vector<std::pair<const char*, RowKernel>> forms = {{"dispatch", composite::MultiplyRow},
                                                            {"sse2", composite::MultiplyRowSse2}};
    if (composite::CpuHasAvx2()) forms.emplace_back("avx2", composite::MultiplyRowAvx2);
    if (composite::CpuHasAvx512()) forms.emplace_back("avx512", composite::MultiplyRowAvx512);
    constexpr int32_t kSize = 64;
    alignas(64) uint32_t s[kSize], d[kSize], a[kSize], b[kSize];
    for (uint32_t i = 0; i < kSize; ++i) {
        s[i] = i * 0x9E3779B9u;
        d[i] = ~(i * 0x85EBCA6Bu);
    }
    for (const auto& [name, fast] : forms) {
        for (uint8_t op : {uint8_t{255}, uint8_t{100}}) {
            for (int32_t start = 0; start < 16; ++start) {
                for (int32_t n = 0; n <= 40; ++n) {
                    std::copy(d, d + kSize, a);
                    std::copy(d, d + kSize, b);
                    fast(a + start, s + start, n, op);
                    composite::MultiplyRowRef(b + start, s + start, n, op);
                    ASSERT_TRUE(std::equal(a, a + kSize, b))
                        << name << " start " << start << " n " << n << " opacity " << int{op};
                }
            }
        }
    }
}

TEST(CompositeRows, FillAndMaskBlendMatchReference) {
    static const PairRows rows;  // d bytes cover 0..255 in every channel
    std::vector<uint32_t> a, b;
    std::vector<uint8_t> mask(rows.d.size());
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i >> 8);
    for (uint32_t t = 0; t < 256; ++t) {
        const uint32_t color = (t * 0x01000000u) | ((255 - t) << 16) | ((t ^ 0x55) << 8) | t;
        // Mask weights: every (d, weight) pair against this target byte.
        a = rows.d;
        b = rows.d;
        composite::MaskBlendRow(a.data() + 1, mask.data() + 1, 65536 + 3, color);
        composite::MaskBlendRowRef(b.data() + 1, mask.data() + 1, 65536 + 3, color);
        ASSERT_EQ(a, b) << "colour " << t;
        // Every opacity below 255 over all 256 destination values.
        for (int op = 1; op < 255; ++op) {
            uint32_t fa[259], fb[259];
            for (int i = 0; i < 259; ++i)
                fa[i] = fb[i] = rows.d[static_cast<size_t>(i) * 257 % 65536];
            composite::FillBlendRow(fa, 259, color, static_cast<uint8_t>(op));
            composite::FillBlendRowRef(fb, 259, color, static_cast<uint8_t>(op));
            for (int i = 0; i < 259; ++i) ASSERT_EQ(fa[i], fb[i]) << "colour " << t << " op " << op;
        }
    }
}

}  // namespace
}  // namespace brisolan
