// Brush dabs, spans and blurs on tiled blocks: the fixed arithmetic on its worked
// examples, and the fast kernels against the plain per-pixel reference forms over
// random arguments (centres off the grid, radii 0 to 520, any opacity, soft and hard).
#include <gtest/gtest.h>

#include <random>

#include "golden_pixels.h"
#include "pixels/blend.h"
#include "pixels/composite_rows.h"
#include "tiled_compare.h"
#include "tiled_reference.h"
#include "tiles/dab_kernels.h"
#include "tiles/tiled_image.h"

namespace brisolan {
namespace {

using testing_blocks::DiffImages;
using testing_blocks::DiffMasks;
using testing_blocks::RandomImage;
using testing_blocks::RandomMask;
using testing_blocks::RandomTwins;

// Radii as brushes make them (small ones mostly) and the corners of the rules: 0,
// below a fifth and a quarter of a pixel, the soft threshold 3, whole quarter steps,
// up to 520 (the largest pen dab records can ask for).
float RandomRadius(std::mt19937& rng) {
    static const float special[] = {0.0f, 0.1f, 0.2f,    0.25f, 0.4f,    0.5f, 1.0f,   1.125f,
                                    2.0f, 2.9f, 2.9999f, 3.0f,  3.0001f, 8.0f, 200.0f, 520.0f};
    switch (rng() % 6) {
        case 0:
            return special[rng() % std::size(special)];
        case 1:
            return std::uniform_real_distribution<float>(0, 520)(rng);
        case 2:
            return std::uniform_real_distribution<float>(-2, 4)(rng);
        default:
            return std::uniform_real_distribution<float>(0, 40)(rng);
    }
}

// Centres anywhere around a block of side `side`, negative ones included, sometimes on
// pixel centres and corners.
float RandomCenter(std::mt19937& rng, int32_t side) {
    const float v = std::uniform_real_distribution<float>(-60.0f, side + 60.0f)(rng);
    switch (rng() % 4) {
        case 0:
            return std::trunc(v) + 0.5f;
        case 1:
            return std::trunc(v);
        default:
            return v;
    }
}

float RandomAlpha(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0:
            return 1.0f;
        case 1:
            return std::uniform_real_distribution<float>(-0.2f, 1.3f)(rng);
        default:
            return std::uniform_real_distribution<float>(0, 1)(rng);
    }
}

TEST(TiledDabDifferential, DrawDabMatchesReference) {
    std::mt19937 rng(11);
    for (int iter = 0; iter < 1000; ++iter) {
        const int32_t w = 1 + rng() % 200, h = 1 + rng() % 200;
        const uint32_t seed = rng();
        TiledImage fast, ref;
        RandomTwins(fast, ref, w, h, seed);
        const uint32_t color = rng() & 0xFFFFFF;
        const bool soft = rng() % 2;
        const float cx = RandomCenter(rng, w), cy = RandomCenter(rng, h);
        const float r = RandomRadius(rng), alpha = RandomAlpha(rng);
        fast.DrawDab(color, soft, cx, cy, r, alpha);
        reference::DrawDab(ref, color, soft, cx, cy, r, alpha);
        const std::string diff = DiffImages(fast, ref);
        ASSERT_EQ(diff, "") << "iter " << iter << " size " << w << "x" << h << " c=(" << cx << ","
                            << cy << ") r=" << r << " alpha=" << alpha << " soft=" << soft;
    }
}

// A plain surface takes the same dab as a block: the same bytes wherever both have the
// pixel, through the block kernel's row form that Surface::DrawDab shares.
TEST(TiledDabDifferential, SurfaceDrawDabMatchesTiledReference) {
    std::mt19937 rng(13);
    for (int iter = 0; iter < 1500; ++iter) {
        const int32_t w = 1 + rng() % 200, h = 1 + rng() % 200;
        TiledImage ref;
        RandomImage(ref, w, h, rng());
        Surface surface;
        surface.SetSize(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) surface.SetPixel(x, y, ref.GetPixel(x, y));
        const uint32_t color = rng() & 0xFFFFFF;
        const bool soft = rng() % 2;
        const float cx = RandomCenter(rng, w), cy = RandomCenter(rng, h);
        const float r = RandomRadius(rng), alpha = RandomAlpha(rng);
        surface.DrawDab(color, soft, cx, cy, r, alpha);
        reference::DrawDab(ref, color, soft, cx, cy, r, alpha);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(surface.GetPixel(x, y), ref.GetPixel(x, y))
                    << "iter " << iter << " pixel (" << x << "," << y << ") size " << w << "x" << h
                    << " c=(" << cx << "," << cy << ") r=" << r << " alpha=" << alpha
                    << " soft=" << soft;
    }
}

// Dabs of one radius, strength and hardness, one after another as a stroke lays them,
// are drawn from tables of whole-dab weights once their centre's position within a
// pixel comes again: image and coverage dabs, every phase, dabs cut by every edge of
// the block and, in the middle, a few of another radius (a pressure change).
TEST(TiledDabDifferential, StrokesOfEqualDabsMatchReference) {
    std::mt19937 rng(17);
    const float radii[] = {0.3f,  1.0f,   2.0f,  2.6f,  3.0f,  5.5f,
                           10.0f, 25.25f, 63.9f, 64.0f, 64.3f, 90.0f};
    for (const float r : radii)
        for (const bool soft : {false, true}) {
            const int32_t w = 70 + rng() % 200, h = 70 + rng() % 200;
            const uint32_t seed = rng();
            TiledImage fast, ref;
            TiledMask fastMask, refMask;
            RandomTwins(fast, ref, w, h, seed);
            RandomTwins(fastMask, refMask, w, h, seed);
            const uint32_t color = rng() & 0xFFFFFF;
            const float alpha = rng() % 3 == 0 ? 1.0f : RandomAlpha(rng);
            const uint8_t value = static_cast<uint8_t>(rng());
            for (int i = 0; i < 120; ++i) {
                const float radius = i >= 60 && i < 63 ? r + 0.25f : r;
                const float cx = RandomCenter(rng, w), cy = RandomCenter(rng, h);
                fast.DrawDab(color, soft, cx, cy, radius, alpha);
                reference::DrawDab(ref, color, soft, cx, cy, radius, alpha);
                fastMask.DrawChannelDab(value, cx, cy, radius, alpha, soft);
                reference::DrawChannelDab(refMask, value, cx, cy, radius, alpha, soft);
                const std::string diff = DiffImages(fast, ref) + DiffMasks(fastMask, refMask);
                ASSERT_EQ(diff, "")
                    << "dab " << i << " size " << w << "x" << h << " c=(" << cx << "," << cy
                    << ") r=" << radius << " alpha=" << alpha << " soft=" << soft;
            }
        }
}

// The vector forms of the row blend write what the plain one does, on random rows,
// weights (0 and 255 among them) and runs anywhere in a 64-pixel row.
TEST(TiledDabDifferential, RowBlendFormsAgree) {
    using namespace brisolan::dab_kernels;
    std::mt19937 rng(19);
    for (int trial = 0; trial < 3000; ++trial) {
        const int64_t o = rng() % 64, n = 1 + rng() % (64 - o);
        const bool full = rng() % 2;
        std::vector<uint8_t> padded(n + 32, 0);
        uint8_t* w = padded.data() + 16;
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t k = rng() % 8;
            w[i] = k == 0           ? 0
                   : k == 1 && full ? 255
                                    : static_cast<uint8_t>(rng() % (full ? 256 : 255));
        }
        const uint32_t c = static_cast<uint32_t>(rng()) | 0xFF000000u;
        std::vector<uint32_t> row(64);
        for (auto& p : row) p = rng();
        std::vector<uint32_t> want = row, sse = row, avx = row;
        BlendRowScalar(want.data(), o, n, w, c, full);
#if defined(__SSE2__)
        BlendRowSse2(sse.data(), o, n, w, c, full);
        ASSERT_EQ(sse, want) << trial;
        if (brisolan::composite::CpuHasAvx2()) {
            BlendRowAvx2(avx.data(), o, n, w, c, full);
            ASSERT_EQ(avx, want) << trial;
        }
#endif
    }
}

TEST(TiledDabDifferential, DrawChannelDabMatchesReference) {
    std::mt19937 rng(12);
    for (int iter = 0; iter < 1000; ++iter) {
        const int32_t w = 1 + rng() % 200, h = 1 + rng() % 200;
        const uint32_t seed = rng();
        TiledMask fast, ref;
        RandomTwins(fast, ref, w, h, seed);
        const uint8_t value = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : rng());
        const bool soft = rng() % 2;
        const float cx = RandomCenter(rng, w), cy = RandomCenter(rng, h);
        const float r = RandomRadius(rng), alpha = RandomAlpha(rng);
        fast.DrawChannelDab(value, cx, cy, r, alpha, soft);
        reference::DrawChannelDab(ref, value, cx, cy, r, alpha, soft);
        const std::string diff = DiffMasks(fast, ref);
        ASSERT_EQ(diff, "") << "iter " << iter << " size " << w << "x" << h << " c=(" << cx << ","
                            << cy << ") r=" << r << " alpha=" << alpha << " soft=" << soft
                            << " value=" << int(value);
    }
}

TEST(TiledDabDifferential, SpansMatchReference) {
    std::mt19937 rng(13);
    for (int iter = 0; iter < 2500; ++iter) {
        const int32_t w = 1 + rng() % 200, h = 1 + rng() % 200;
        const uint32_t seed = rng();
        TiledMask fast, ref;
        RandomTwins(fast, ref, w, h, seed);
        const bool horizontal = rng() % 2;
        const int32_t side = horizontal ? w : h;
        const int32_t line = static_cast<int32_t>(rng() % (horizontal ? h + 140 : w + 140)) - 70;
        float a = RandomCenter(rng, side), b = a + std::uniform_real_distribution<float>(0, 8)(rng);
        if (rng() % 3 == 0) b = RandomCenter(rng, side);  // long spans, sometimes b < a
        if (rng() % 8 == 0) b = a;
        const uint8_t value = static_cast<uint8_t>(rng());
        const float alpha = RandomAlpha(rng);
        if (horizontal) {
            fast.DrawChannelSpanH(line, value, a, b, alpha);
            reference::DrawChannelSpanH(ref, line, value, a, b, alpha);
        } else {
            fast.DrawChannelSpanV(line, value, a, b, alpha);
            reference::DrawChannelSpanV(ref, line, value, a, b, alpha);
        }
        const std::string diff = DiffMasks(fast, ref);
        ASSERT_EQ(diff, "") << "iter " << iter << (horizontal ? " H" : " V") << " line " << line
                            << " a=" << a << " b=" << b << " alpha=" << alpha;
    }
}

TEST(TiledDabDifferential, DrawBlurDabMatchesReference) {
    std::mt19937 rng(14);
    for (int iter = 0; iter < 400; ++iter) {
        const int32_t w = 1 + rng() % 150, h = 1 + rng() % 150;
        const int32_t sw = rng() % 8 == 0 ? rng() % 3 : 1 + rng() % 150;
        const int32_t sh = rng() % 8 == 0 ? rng() % 3 : 1 + rng() % 150;
        const uint32_t seed = rng();
        TiledImage fast, ref, source;
        RandomTwins(fast, ref, w, h, seed);
        RandomImage(source, sw, sh, rng());
        // Large boxes only with small discs: the reference reads (2k+1)² pixels per pixel.
        float r = std::uniform_real_distribution<float>(-1, 30)(rng);
        int32_t k = static_cast<int32_t>(rng() % 9) - 1;
        if (rng() % 4 == 0) {
            r = std::uniform_real_distribution<float>(0, 4)(rng);
            k = static_cast<int32_t>(rng() % 200);
        }
        const float cx = RandomCenter(rng, w), cy = RandomCenter(rng, h);
        fast.DrawBlurDab(source, k, cx, cy, r);
        reference::DrawBlurDab(ref, source, k, cx, cy, r);
        const std::string diff = DiffImages(fast, ref);
        ASSERT_EQ(diff, "") << "iter " << iter << " size " << w << "x" << h << " source " << sw
                            << "x" << sh << " c=(" << cx << "," << cy << ") r=" << r << " k=" << k;
    }
}

TEST(TiledDabDifferential, BlurThroughMaskMatchesReference) {
    std::mt19937 rng(15);
    for (int iter = 0; iter < 300; ++iter) {
        const int32_t w = 1 + rng() % 150, h = 1 + rng() % 150;
        const uint32_t seed = rng();
        TiledImage source, fast, ref;
        TiledMask mask;
        RandomImage(source, w, h, rng());
        RandomTwins(fast, ref, w, h, seed);
        RandomMask(mask, w, h, rng());
        const int32_t x = static_cast<int32_t>(rng() % (w + 80)) - 40;
        const int32_t y = static_cast<int32_t>(rng() % (h + 80)) - 40;
        const int32_t rw = static_cast<int32_t>(rng() % 140) - 5,
                      rh = static_cast<int32_t>(rng() % 140) - 5;
        source.BlurThroughMask(fast, mask, x, y, rw, rh);
        reference::BlurThroughMask(source, ref, mask, x, y, rw, rh);
        const std::string diff = DiffImages(fast, ref);
        ASSERT_EQ(diff, "") << "iter " << iter << " rect " << x << "," << y << " " << rw << "x"
                            << rh;
    }
}

// ---------------------------------------------------------------------------------------
// The arithmetic on worked examples.

TEST(TiledDrawDab, SubPixelDabVanishesAndSmallDabsAreHard) {
    TiledImage img;
    img.SetSize(64, 64);
    img.DrawDab(0x000000, true, 10.5f, 10.5f, 0.4f, 1.0f);  // all four corners outside
    EXPECT_EQ(img.TileCount(), 0);

    // r = 2.9 with soft requested draws hard: the covered interior takes the colour.
    img.DrawDab(0x123456, true, 20.5f, 20.5f, 2.9f, 1.0f);
    EXPECT_EQ(img.GetPixel(20, 20), 0xFF123456u);
    EXPECT_EQ(img.GetPixel(21, 20), 0xFF123456u);
}

TEST(TiledDrawDab, SoftFalloffIsTakenAtThePixelCorner) {
    // r = 3, soft, on a pixel centre, A = 255: S = 241 at that pixel, opacity 240.
    TiledImage img;
    img.SetSize(64, 64);
    img.SetFillColor(0x000000);
    img.DrawDab(0xFFFFFF, true, 10.5f, 10.5f, 3.0f, 1.0f);
    const uint8_t v = LerpStep(0, 255, 240);
    EXPECT_EQ(img.GetPixel(10, 10), 0x00000000u | v << 16 | v << 8 | v);
}

TEST(TiledMaskDrawDab, EmptyRadiiDrawNothingAndRedrawingChangesNothing) {
    TiledMask mask;
    mask.SetSize(64, 64);
    mask.DrawChannelDab(255, 10.5f, 10.5f, 0.0f, 1.0f, false);
    mask.DrawChannelDab(255, 10.5f, 10.5f, 0.1f, 1.0f, true);
    EXPECT_EQ(mask.TileCount(), 0);

    mask.DrawChannelDab(200, 20.3f, 30.7f, 6.5f, 0.8f, true);
    TiledMask once;
    once.SetSize(64, 64);
    once.DrawChannelDab(200, 20.3f, 30.7f, 6.5f, 0.8f, true);
    mask.DrawChannelDab(200, 20.3f, 30.7f, 6.5f, 0.8f, true);
    EXPECT_EQ(DiffMasks(mask, once), "");
    // V = 160; the corner (-1, -3) fifths from the centre gives S = 255 - 2550 div 1024.
    EXPECT_EQ(mask.GetChannelValue(20, 30), (160 * 253) >> 8);
}

TEST(TiledMaskSpan, EndsDifferByTheStrictTest) {
    // a = 10.5, b = 13.5: H = 96, M = 768.
    TiledMask mask;
    mask.SetSize(64, 64);
    mask.DrawChannelSpanH(5, 255, 10.5f, 13.5f, 1.0f);
    const int expected[] = {0, 123, 255, 255, 127, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mask.GetChannelValue(9 + i, 5), expected[i]) << 9 + i;
    mask.DrawChannelSpanV(40, 255, 10.5f, 13.5f, 1.0f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mask.GetChannelValue(40, 9 + i), expected[i]) << 9 + i;

    TiledMask empty;
    empty.SetSize(64, 64);
    empty.DrawChannelSpanH(5, 255, 12.0f, 12.0f, 1.0f);  // H = 0
    EXPECT_EQ(empty.TileCount(), 0);
}

TEST(TiledDrawBlurDab, BoxHalfSizeZeroCountsAsOne) {
    TiledImage source, a, b;
    testing_blocks::RandomImage(source, 100, 100, 5);
    a.SetSize(100, 100);
    b.SetSize(100, 100);
    a.DrawBlurDab(source, 0, 50.5f, 40.5f, 12.0f);
    b.DrawBlurDab(source, 1, 50.5f, 40.5f, 12.0f);
    EXPECT_EQ(DiffImages(a, b), "");
    EXPECT_GT(a.TileCount(), 0);
}

TEST(TiledDrawBlurDab, TinyRadiusDrawsNothing) {
    // R = 0: no corner can lie strictly inside, and nothing divides by R².
    TiledImage source, dst;
    source.SetSize(64, 64);
    dst.SetSize(64, 64);
    dst.DrawBlurDab(source, 3, 10.0f, 10.0f, 0.2f);
    EXPECT_EQ(dst.TileCount(), 0);
}

TEST(TiledBlurThroughMask, CopiesBlursAndClampsAtCorners) {
    TiledImage source, dst;
    source.SetSize(8, 8);
    source.SetFillColor(0x00102030);
    // A 2 x 2 checker in the top-left corner.
    source.SetPixel(0, 0, 0x00FF0000);
    source.SetPixel(1, 1, 0x00FF0000);
    TiledMask mask;
    mask.SetSize(8, 8);
    mask.BlendChannelValue(0, 0, 200, 255);  // blur at full strength (capped to 31)
    mask.BlendChannelValue(5, 5, 1, 255);    // copy
    dst.SetSize(8, 8);
    source.BlurThroughMask(dst, mask, 0, 0, 8, 8);
    // Corner (0, 0), clamped reads: the centre four times, (1, 0) and (0, 1) twice
    // each, (1, 1) once; c = 1: (1 * centre + 8 neighbours) div 9 per channel.
    const uint32_t red = (1 * 255 + 3 * 255 + 1 * 255 + 4 * 0x10) / 9;
    const uint32_t green = (1 * 0 + 3 * 0 + 1 * 0 + 4 * 0x20) / 9;
    const uint32_t blue = (1 * 0 + 3 * 0 + 1 * 0 + 4 * 0x30) / 9;
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF000000u | red << 16 | green << 8 | blue);
    EXPECT_EQ(dst.GetPixel(5, 5), 0x00102030u);  // copied, alpha included
    EXPECT_EQ(dst.GetPixel(1, 1), 0x00FF0000u);
}

// ---------------------------------------------------------------------------------------
// The same calls give the same bytes in every build: a fixed mix of every kernel, hashed.

uint64_t HashBlock(const TiledImage& img, const TiledMask& mask) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int32_t ty = 0; ty * TileSize < img.GridPixelHeight(); ++ty)
        for (int32_t tx = 0; tx * TileSize < img.GridPixelWidth(); ++tx) {
            const Surface* t = img.GetTile(tx, ty);
            const Plane* m = mask.GetTile(tx, ty);
            mix(uint64_t{t != nullptr} << 1 | (m != nullptr));
            for (int32_t y = 0; y < TileSize; ++y)
                for (int32_t x = 0; x < TileSize; ++x) {
                    if (t) mix(t->PixelRow(y)[x]);
                    if (m) mix(m->Row(y)[x]);
                }
        }
    return h;
}

TEST(TiledDabGolden, FixedMixHashesTheSame) {
    TiledImage img, source;
    TiledMask mask;
    testing_blocks::RandomImage(img, 300, 200, 77);
    testing_blocks::RandomImage(source, 300, 200, 78);
    testing_blocks::RandomMask(mask, 300, 200, 79);
    std::mt19937 rng(80);  // raw outputs only: the distributions differ between libraries
    auto between = [&rng](float lo, float hi) {
        return lo + (hi - lo) * float(rng() % 10007) / 10007.0f;
    };
    for (int i = 0; i < 300; ++i) {
        const float cx = between(-20, 320), cy = between(-20, 220), r = between(0, 60),
                    a = between(0, 1);
        switch (i % 5) {
            case 0:
                img.DrawDab(rng() & 0xFFFFFF, i % 2, cx, cy, r, a);
                break;
            case 1:
                mask.DrawChannelDab(static_cast<uint8_t>(rng()), cx, cy, r, a, i % 3);
                break;
            case 2:
                mask.DrawChannelSpanH(static_cast<int32_t>(cy), 200, cx, cx + r / 4, a);
                break;
            case 3:
                img.DrawBlurDab(source, static_cast<int32_t>(rng() % 6), cx, cy, r / 2);
                break;
            default: {
                const IntPoint pts[] = {
                    {static_cast<int32_t>(cx), static_cast<int32_t>(cy)},
                    {static_cast<int32_t>(cx + r), static_cast<int32_t>(cy + r / 3)},
                    {static_cast<int32_t>(cx - r / 2), static_cast<int32_t>(cy + r)}};
                mask.FillPolygon(pts, 3);
            }
        }
    }
    source.BlurThroughMask(img, mask, 10, 10, 250, 150);
    std::vector<testing_golden::Plane> planes = {{"dab_image", {}, 300}, {"dab_mask", {}, 300}};
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) {
            planes[0].values.push_back(img.GetPixel(x, y));
            planes[1].values.push_back(mask.GetChannelValue(x, y));
        }
    testing_golden::Record(planes);
    EXPECT_EQ(HashBlock(img, mask), 13116761656681423510ull)
        << testing_golden::FirstDifference(planes);
}

}  // namespace
}  // namespace brisolan
