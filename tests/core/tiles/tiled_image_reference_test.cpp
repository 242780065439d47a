// The tile-wise paths of the tiled image store against straightforward versions kept
// here: thumbnails summed sample by sample through the clamped reads, the half turn
// pixel by pixel, clones that free every tile and make each anew, block copies, fills
// and loads pixel by pixel through SetPixel, compaction through Surface::IsUniform. Random
// sparse blocks of awkward sizes (the pixels beyond the image edge set too, the
// destinations already holding tiles of their own) must come out with the same pixels
// in every tile and the same set of tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "base/parallel.h"
#include "tiles/tiled_image.h"

namespace brisolan {
namespace {

// --- The straightforward versions -------------------------------------------------------

struct ThumbSteps {
    int32_t sx, sy, bx, by;
};

ThumbSteps StepsFor(int32_t W, int32_t H, const Surface& thumb) {
    const double rx = double(W) / thumb.Width(), ry = double(H) / thumb.Height();
    return {int32_t(rx * 1024.0), int32_t(ry * 1024.0), int32_t(rx), int32_t(ry)};
}

int32_t Base(int32_t step, int32_t index) {
    return int32_t((uint32_t(step) * uint32_t(index)) >> 10);
}

void RefRenderThumbnailRect(const TiledImage& b, Surface& thumb, int32_t x0, int32_t y0, int32_t wA,
                            int32_t hA) {
    if (wA < 0 || hA < 0) return;
    const ThumbSteps s = StepsFor(b.Width(), b.Height(), thumb);
    const uint64_t count = uint64_t(s.bx + 1) * uint64_t(s.by + 1);
    for (int32_t ty = std::max(y0, 0);
         ty <= std::min<int64_t>(int64_t{y0} + hA, thumb.Height() - 1); ++ty) {
        for (int32_t tx = std::max(x0, 0);
             tx <= std::min<int64_t>(int64_t{x0} + wA, thumb.Width() - 1); ++tx) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t j = 0; j <= s.by; ++j) {
                // One row of samples at a time: its sums fit the 32-bit outputs.
                uint32_t bb = 0, gg = 0, rr = 0, aa = 0;
                for (int32_t i = 0; i <= s.bx; ++i)
                    b.GetPixelChannels(Base(s.sx, tx) + i, Base(s.sy, ty) + j, true, bb, gg, rr,
                                       aa);
                sum[0] += bb;
                sum[1] += gg;
                sum[2] += rr;
                sum[3] += aa;
            }
            thumb.SetPixel(tx, ty,
                           uint32_t((sum[3] / count) << 24 | (sum[2] / count) << 16 |
                                    (sum[1] / count) << 8 | (sum[0] / count)));
        }
    }
}

void RefRenderChannelThumbnail(const TiledMask& b, Surface& thumb, int32_t x0, int32_t y0,
                               int32_t wA, int32_t hA) {
    if (wA < 0 || hA < 0) return;
    const ThumbSteps s = StepsFor(b.Width(), b.Height(), thumb);
    const uint64_t count = uint64_t(s.bx + 1) * uint64_t(s.by + 1);
    for (int32_t ty = std::max(y0, 0);
         ty <= std::min<int64_t>(int64_t{y0} + hA, thumb.Height() - 1); ++ty) {
        for (int32_t tx = std::max(x0, 0);
             tx <= std::min<int64_t>(int64_t{x0} + wA, thumb.Width() - 1); ++tx) {
            uint64_t sum = 0;
            for (int32_t j = 0; j <= s.by; ++j)
                for (int32_t i = 0; i <= s.bx; ++i)
                    sum += b.GetChannelValue(Base(s.sx, tx) + i, Base(s.sy, ty) + j);
            const uint32_t m = uint32_t(sum / count);
            thumb.BlendPixel(tx, ty, 0xFF000000u + m * 0x010101u, 255);
        }
    }
}

void RefRotate180To(const TiledImage& src, TiledImage& dst) {
    if (&dst == &src || dst.Width() != src.Width() || dst.Height() != src.Height()) return;
    for (int32_t y = 0; y < src.Height(); ++y)
        for (int32_t x = 0; x < src.Width(); ++x)
            dst.SetPixel(x, y, src.GetPixel(dst.Width() - 1 - x, dst.Height() - 1 - y));
}

// Every index valid in the block, the padding column and row included.
template <class F>
void ForEachIndex(const TileGrid& b, F f) {
    for (int32_t ty = 0; b.IsTileIndexValid(0, ty); ++ty)
        for (int32_t tx = 0; b.IsTileIndexValid(tx, ty); ++tx) f(tx, ty);
}

void RefCloneTo(const TiledImage& src, TiledImage& dst) {
    dst.FreeTiles();
    dst.SetFillColor(src.FillColor());
    ForEachIndex(src, [&](int32_t tx, int32_t ty) {
        const Surface* s = src.GetTile(tx, ty);
        Surface* d = s ? dst.WritableTile(tx, ty) : nullptr;
        if (!d) return;
        for (int32_t y = 0; y < TileSize; ++y)
            for (int32_t x = 0; x < TileSize; ++x) d->PixelRow(y)[x] = s->PixelRow(y)[x];
    });
}

void RefCloneTo(const TiledMask& src, TiledMask& dst) {
    dst.FreeTiles();
    dst.SetFillColor(src.FillColor());
    ForEachIndex(src, [&](int32_t tx, int32_t ty) {
        const Plane* s = src.GetTile(tx, ty);
        Plane* d = s ? dst.WritableTile(tx, ty) : nullptr;
        if (!d) return;
        for (int32_t y = 0; y < TileSize; ++y)
            for (int32_t x = 0; x < TileSize; ++x) d->Row(y)[x] = s->Row(y)[x];
    });
}

// The landing pixels of a copy: source pixel (px, py) inside the source grid whose
// landing (dx + px - x, dy + py - y) is inside the destination grid.
template <class F>
void ForEachLandingPixel(const TileGrid& src, const TileGrid& dst, int32_t x, int32_t y, int32_t w,
                         int32_t h, int32_t dx, int32_t dy, F f) {
    if (w < 1 || h < 1) return;
    const int64_t ox = int64_t{dx} - x, oy = int64_t{dy} - y;
    const int64_t x0 = std::max<int64_t>({x, 0, -ox});
    const int64_t x1 =
        std::min<int64_t>({int64_t{x} + w, src.GridPixelWidth(), dst.GridPixelWidth() - ox});
    const int64_t y0 = std::max<int64_t>({y, 0, -oy});
    const int64_t y1 =
        std::min<int64_t>({int64_t{y} + h, src.GridPixelHeight(), dst.GridPixelHeight() - oy});
    for (int64_t py = y0; py < y1; ++py)
        for (int64_t px = x0; px < x1; ++px)
            f(int32_t(px), int32_t(py), int32_t(px + ox), int32_t(py + oy));
}

void RefCopyRectTo(const TiledImage& src, TiledImage& dst, int32_t x, int32_t y, int32_t w,
                   int32_t h, int32_t dx, int32_t dy) {
    ForEachLandingPixel(src, dst, x, y, w, h, dx, dy,
                        [&](int32_t px, int32_t py, int32_t lx, int32_t ly) {
                            if (src.HasTileAt(px, py))
                                dst.SetPixel(lx, ly, src.GetPixel(px, py));
                            else if (dst.HasTileAt(lx, ly) || src.FillColor() != dst.FillColor())
                                dst.SetPixel(lx, ly, src.FillColor());
                        });
}

void RefFillRect(TiledImage& b, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
    ForEachLandingPixel(b, b, x, y, w, h, x, y,
                        [&](int32_t px, int32_t py, int32_t, int32_t) { b.SetPixel(px, py, c); });
}

void RefLoadFromTTC(TiledImage& b, const Surface& surface) {
    b.FreeTiles();
    b.AllocateAllTiles();
    for (int32_t y = 0; y < std::min(surface.Height(), b.GridPixelHeight()); ++y)
        for (int32_t x = 0; x < std::min(surface.Width(), b.GridPixelWidth()); ++x)
            b.SetPixel(x, y, surface.PixelRow(y)[x]);
}

// --- Comparison --------------------------------------------------------------------------

// The grids' sizes, fill and tile counts equal, the same tiles present, and
// sameTile(a, b, tx, ty) asserting each present pair equal.
template <typename Grid, typename SameTile>
void ExpectSameGrid(const Grid& got, const Grid& want, SameTile sameTile) {
    ASSERT_EQ(got.Width(), want.Width());
    ASSERT_EQ(got.Height(), want.Height());
    ASSERT_EQ(got.FillColor(), want.FillColor());
    ASSERT_EQ(got.TileCount(), want.TileCount());
    ForEachIndex(want, [&](int32_t tx, int32_t ty) {
        const auto* a = got.GetTile(tx, ty);
        const auto* b = want.GetTile(tx, ty);
        ASSERT_EQ(a != nullptr, b != nullptr) << "tile " << tx << "," << ty;
        if (a) sameTile(*a, *b, tx, ty);
    });
}

void ExpectSameBlock(const TiledImage& got, const TiledImage& want) {
    ExpectSameGrid(got, want, [](const Surface& a, const Surface& b, int32_t tx, int32_t ty) {
        for (int32_t y = 0; y < TileSize; ++y)
            for (int32_t x = 0; x < TileSize; ++x)
                ASSERT_EQ(a.PixelRow(y)[x], b.PixelRow(y)[x])
                    << "pixel " << tx * TileSize + x << "," << ty * TileSize + y;
    });
}

void ExpectSameBlock(const TiledMask& got, const TiledMask& want) {
    ExpectSameGrid(got, want, [](const Plane& a, const Plane& b, int32_t tx, int32_t ty) {
        ASSERT_EQ(std::memcmp(a.Pixels(), b.Pixels(), TileSize * TileSize), 0)
            << "tile " << tx << "," << ty;
    });
}

void ExpectSameSurface(const Surface& got, const Surface& want) {
    ASSERT_EQ(got.Width(), want.Width());
    ASSERT_EQ(got.Height(), want.Height());
    for (int32_t y = 0; y < want.Height(); ++y)
        for (int32_t x = 0; x < want.Width(); ++x)
            ASSERT_EQ(got.PixelRow(y)[x], want.PixelRow(y)[x]) << "thumb " << x << "," << y;
}

// --- Random sparse blocks ----------------------------------------------------------------

class TiledImageReferenceTest : public ::testing::TestWithParam<uint32_t> {
protected:
    std::mt19937 rng_{GetParam()};

    int32_t Rand(int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng_);
    }
    bool Chance(int32_t percent) { return Rand(0, 99) < percent; }

    // Sides around tile edges, a few larger ones and, now and then, the largest.
    int32_t RandSide() {
        static const int32_t sides[] = {1, 2, 63, 64, 65, 127, 128, 129, 200, 333, 640, 1000};
        if (Chance(4)) return MaxBlockSide;
        return sides[Rand(0, int32_t(std::size(sides)) - 1)];
    }
    // Keeps the area moderate when one side is the largest.
    void RandSize(int32_t& w, int32_t& h) {
        w = RandSide();
        h = RandSide();
        if (w == MaxBlockSide) h = std::min(h, 65);
        if (h == MaxBlockSide) w = std::min(w, 65);
    }
    int32_t RandDensity() {
        static const int32_t percent[] = {0, 10, 40, 100};
        return percent[Rand(0, 3)];
    }
    uint32_t RandFill() {
        static const uint32_t fills[] = {0x00FFFFFF, 0x00000000, 0xFF000000, 0x00123456};
        return Chance(80) ? fills[Rand(0, 3)] : uint32_t(rng_());
    }

    // Tiles at a random share of the valid indices (padding column and row included):
    // noise, the fill colour with some alpha, the fill but one pixel, or a ramp.
    void RandomImage(TiledImage& b, int32_t w, int32_t h, uint32_t fill) {
        b.SetSize(w, h);
        b.SetFillColor(fill);
        const int32_t density = RandDensity();
        ForEachIndex(b, [&](int32_t tx, int32_t ty) {
            if (!Chance(density)) return;
            Surface* t = b.WritableTile(tx, ty);
            const int32_t kind = Rand(0, 3);
            const uint32_t alpha = uint32_t(Rand(0, 1)) << 24;
            for (int32_t y = 0; y < TileSize; ++y)
                for (int32_t x = 0; x < TileSize; ++x)
                    t->PixelRow(y)[x] = kind == 0   ? uint32_t(rng_())
                                        : kind == 3 ? uint32_t(x * 4 + y * 0x400 + tx)
                                                    : (fill & 0x00FFFFFF) ^ alpha;
            if (kind == 2) t->PixelRow(Rand(0, 63))[Rand(0, 63)] ^= 1u << Rand(0, 31);
        });
    }
    void RandomMask(TiledMask& b, int32_t w, int32_t h) {
        b.SetSize(w, h);
        const int32_t density = RandDensity();
        ForEachIndex(b, [&](int32_t tx, int32_t ty) {
            if (!Chance(density)) return;
            Plane* t = b.WritableTile(tx, ty);
            const bool flat = Chance(30);
            const uint8_t v = uint8_t(rng_());
            for (int32_t y = 0; y < TileSize; ++y)
                for (int32_t x = 0; x < TileSize; ++x) t->Row(y)[x] = flat ? v : uint8_t(rng_());
        });
    }
    // Two equal copies of a random block: one for each version.
    void RandomPair(TiledImage& a, TiledImage& b, int32_t w, int32_t h) {
        RandomImage(a, w, h, RandFill());
        b.SetSize(w, h);
        RefCloneTo(a, b);
    }
    void RandomSurface(Surface& s, int32_t w, int32_t h) {
        ASSERT_TRUE(s.SetSize(w, h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) s.PixelRow(y)[x] = uint32_t(rng_());
    }
    // A thumbnail size: the layers' own shapes, single pixels, and ones larger than
    // the image (boxes of one sample).
    void RandThumbSize(int32_t W, int32_t H, int32_t& tw, int32_t& th) {
        switch (Rand(0, 4)) {
            case 0:
                tw = 47;
                th = 46;
                break;
            case 1:  // the layer shape, near enough: 46 along the longer side
                tw = H < W ? 46 : int32_t(int64_t{W} * 46 / std::max(H, 1)) + 1;
                th = H < W ? int32_t(int64_t{H} * 46 / W) + 1 : 46;
                break;
            case 2:
                tw = th = 1;
                break;
            case 3:
                tw = std::min(W + Rand(1, 9), 300);
                th = std::min(H + Rand(1, 9), 300);
                break;
            default:
                tw = Rand(1, 80);
                th = Rand(1, 80);
        }
    }
};

// Thumbnails of saturated pixels: the sums of large windows must not wrap anywhere
// (a mean of equal pixels is that pixel).
TEST(TiledImageThumbnail, LargeWindowsOfSaturatedPixelsKeepTheirValue) {
    for (const uint32_t c : {0xFFFFFFFFu, 0xFEFF01FFu}) {
        TiledImage img;
        img.SetSize(1000, 700);
        img.SetFillColor(0x00FFFFFFu);
        img.FillRect(0, 0, 1000, 700, c);
        for (const int32_t side : {46, 3, 1}) {
            Surface fast, ref;
            fast.SetSize(side, side);
            ref.SetSize(side, side);
            img.RenderThumbnail(fast);
            RefRenderThumbnailRect(img, ref, 0, 0, side, side);
            ASSERT_NO_FATAL_FAILURE(ExpectSameSurface(fast, ref));
            EXPECT_EQ(fast.GetPixel(side - 1, side - 1), c) << side;
        }
    }
}

TEST(TiledImageThumbnail, LargeImagesSummedARowPerThreadMatchTheSampleBySampleMeans) {
    TiledImage img;
    img.SetSize(2100, 2050);
    std::mt19937 rng(3);
    for (int32_t ty = 0; ty <= 2050 / TileSize; ++ty)
        for (int32_t tx = 0; tx <= 2100 / TileSize; ++tx)
            if (rng() % 3 == 0) {
                Surface* t = img.WritableTile(tx, ty);
                for (int32_t y = 0; y < TileSize; ++y)
                    for (int32_t x = 0; x < TileSize; ++x) t->PixelRow(y)[x] = uint32_t(rng());
            }
    Surface fast, ref;
    for (Surface* t : {&fast, &ref}) ASSERT_TRUE(t->SetSize(47, 46));
    const int32_t before = WorkerThreads();
    SetWorkerThreads(4);
    img.RenderThumbnail(fast);
    SetWorkerThreads(before);
    RefRenderThumbnailRect(img, ref, 0, 0, 47, 46);
    ASSERT_NO_FATAL_FAILURE(ExpectSameSurface(fast, ref));
}

TEST_P(TiledImageReferenceTest, ThumbnailsMatchTheSampleBySampleMeans) {
    for (int32_t round = 0; round < 12; ++round) {
        int32_t w, h, tw, th;
        RandSize(w, h);
        if (Chance(5)) w = 0;  // a block without pixels reads its fill everywhere
        TiledImage img;
        RandomImage(img, w, h, RandFill());
        TiledMask mask;
        RandomMask(mask, w, h);
        RandThumbSize(w, h, tw, th);
        Surface fast, ref;
        RandomSurface(fast, tw, th);
        ref.SetSize(tw, th);
        fast.CopyTo(ref, 0, 0);
        // Mostly the whole thumbnail, sometimes a part reaching over its edges.
        int32_t x0 = 0, y0 = 0, wA = tw, hA = th;
        if (Chance(40)) {
            x0 = Rand(-5, tw);
            y0 = Rand(-5, th);
            wA = Rand(-1, tw);
            hA = Rand(-1, th);
        }
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " image " << w << "x" << h << " thumb " << tw << "x"
                     << th << " rect " << x0 << "," << y0 << "," << wA << "," << hA);
        img.RenderThumbnailRect(fast, x0, y0, wA, hA);
        RefRenderThumbnailRect(img, ref, x0, y0, wA, hA);
        ASSERT_NO_FATAL_FAILURE(ExpectSameSurface(fast, ref));
        mask.RenderChannelThumbnail(fast, x0, y0, wA, hA);
        RefRenderChannelThumbnail(mask, ref, x0, y0, wA, hA);
        ASSERT_NO_FATAL_FAILURE(ExpectSameSurface(fast, ref));
    }
}

TEST_P(TiledImageReferenceTest, HalfTurnMatchesThePixelRule) {
    for (int32_t round = 0; round < 10; ++round) {
        int32_t w, h;
        RandSize(w, h);
        TiledImage src;
        RandomImage(src, w, h, RandFill());
        // Destinations with tiles and a fill of their own, sometimes of another size
        // (refused: nothing changes).
        TiledImage fast, ref;
        RandomPair(fast, ref, Chance(15) ? w + 1 : w, h);
        SCOPED_TRACE(testing::Message() << "round " << round << " size " << w << "x" << h);
        src.Rotate180To(fast);
        RefRotate180To(src, ref);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));
        // Into an empty block of the same fill: the same pixels, and after compaction
        // the same tiles, without the tiles that would hold only the fill colour.
        TiledImage sparse, full;
        for (TiledImage* b : {&sparse, &full}) {
            b->SetSize(w, h);
            b->SetFillColor(src.FillColor());
        }
        src.Rotate180IntoEmpty(sparse);
        src.Rotate180To(full);
        EXPECT_LE(sparse.TileCount(), full.TileCount());
        full.Compact();
        sparse.Compact();
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(sparse, full));
    }
}

TEST_P(TiledImageReferenceTest, ClonesMatchFreshCopiesAndShareNoTile) {
    for (int32_t round = 0; round < 12; ++round) {
        int32_t w, h, dw, dh;
        RandSize(w, h);
        RandSize(dw, dh);
        if (Chance(50)) {
            dw = w;
            dh = h;
        }
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " " << w << "x" << h << " into " << dw << "x" << dh);
        TiledImage src, fast, ref;
        RandomImage(src, w, h, RandFill());
        RandomPair(fast, ref, dw, dh);
        src.CloneTo(fast);
        RefCloneTo(src, ref);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));
        // Reused tiles are the clone's own: changing the source changes nothing there.
        src.FillRect(0, 0, src.GridPixelWidth(), src.GridPixelHeight(), 0x5A5A5A5A);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));

        TiledMask msrc, mfast, mref;
        RandomMask(msrc, w, h);
        RandomMask(mfast, dw, dh);
        mref.SetSize(dw, dh);
        RefCloneTo(mfast, mref);
        msrc.CloneTo(mfast);
        RefCloneTo(msrc, mref);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(mfast, mref));
        msrc.FillChannel(0x5A);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(mfast, mref));
    }
}

TEST_P(TiledImageReferenceTest, CopiesFillsAndLoadsMatchThePixelRules) {
    for (int32_t round = 0; round < 16; ++round) {
        int32_t w, h, dw, dh;
        RandSize(w, h);
        RandSize(dw, dh);
        TiledImage src, fast, ref;
        RandomImage(src, w, h, RandFill());
        RandomPair(fast, ref, dw, dh);
        // Whole images moved a little (a layer offset), aligned and unaligned rectangles,
        // and rectangles reaching far out of both grids.
        int32_t x = 0, y = 0, rw = w, rh = h, dx = Rand(-70, 70), dy = Rand(-70, 70);
        const int32_t kind = Rand(0, 3);
        if (kind == 1) {
            x = 64 * Rand(-1, 4);
            y = 64 * Rand(-1, 4);
            rw = 64 * Rand(1, 6);
            rh = 64 * Rand(1, 6);
            dx = x + 64 * Rand(-2, 2);
            dy = y + 64 * Rand(-2, 2);
        } else if (kind == 2) {
            x = Rand(-80, w + 10);
            y = Rand(-80, h + 10);
            rw = Rand(-2, w + 100);
            rh = Rand(-2, h + 100);
            dx = Chance(30) ? x : Rand(-80, dw + 10);
            dy = Chance(30) ? y : Rand(-80, dh + 10);
        } else if (kind == 3) {
            x = Rand(-100000, 0);
            rw = 200000;
            y = INT32_MIN / 2;
            rh = INT32_MAX;
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h << " into "
                                        << dw << "x" << dh << " rect " << x << "," << y << "," << rw
                                        << "," << rh << " to " << dx << "," << dy);
        src.CopyRectTo(fast, x, y, rw, rh, dx, dy);
        RefCopyRectTo(src, ref, x, y, rw, rh, dx, dy);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));

        const uint32_t c = uint32_t(rng_());
        fast.FillRect(dx, dy, rw, rh, c);
        RefFillRect(ref, dx, dy, rw, rh, c);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));

        Surface surface;
        RandomSurface(surface, Rand(1, 3) * 64 + Rand(-1, 1), Rand(1, 3) * 64 + Rand(-1, 1));
        fast.LoadFromTTC(surface);
        RefLoadFromTTC(ref, surface);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));
    }
}

TEST_P(TiledImageReferenceTest, MovesMatchCopiesFollowedByCompaction) {
    // Tiles moved instead of copied (an undo step restoring a snapshot): the same as a
    // copy and the compaction of the landing rectangle, for aligned and unaligned places
    // and equal or different fill colours.
    for (int32_t round = 0; round < 12; ++round) {
        int32_t w, h, dw, dh;
        RandSize(w, h);
        RandSize(dw, dh);
        TiledImage moved, copied, fast, ref;
        RandomPair(moved, copied, w, h);
        RandomPair(fast, ref, dw, dh);
        if (Chance(70)) {
            fast.SetFillColor(moved.FillColor());
            ref.SetFillColor(moved.FillColor());
        }
        const bool aligned = Chance(70);
        const int32_t dx = aligned ? 64 * Rand(-2, 3) : Rand(-70, 70);
        const int32_t dy = aligned ? 64 * Rand(-2, 3) : Rand(-70, 70);
        SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h << " into "
                                        << dw << "x" << dh << " at " << dx << "," << dy);
        moved.MoveTo(fast, dx, dy);
        copied.CopyTo(ref, dx, dy);
        fast.CompactRect(dx, dy, w, h);
        ref.CompactRect(dx, dy, w, h);
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));
    }
}

TEST_P(TiledImageReferenceTest, CompactionDropsExactlyTheUniformTiles) {
    for (int32_t round = 0; round < 12; ++round) {
        int32_t w, h;
        RandSize(w, h);
        TiledImage b, want;
        RandomPair(b, want, w, h);
        // Every tile that Surface::IsUniform finds uniform goes; the rest stay as they are.
        TiledImage kept;
        kept.SetSize(w, h);
        kept.SetFillColor(want.FillColor());
        ForEachIndex(want, [&](int32_t tx, int32_t ty) {
            const Surface* t = want.GetTile(tx, ty);
            if (t && !t->IsUniform(want.FillColor()))
                std::memcpy(kept.WritableTile(tx, ty)->Pixels(), t->Pixels(),
                            size_t{TileSize} * TileSize * 4);
        });
        SCOPED_TRACE(testing::Message() << "round " << round << " size " << w << "x" << h);
        b.Compact();
        ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(b, kept));
    }
}

TEST_P(TiledImageReferenceTest, OnePassEditsMatchTheRulesFollowedByCompactionAndThumbnail) {
    // The whole-image edits that make, compact and sum each tile in one pass against
    // the row rules, the half turn and the block copy followed by the compaction and
    // the thumbnail their callers did: the same pixels (those beyond the edge too), the
    // same tiles and the same thumbnail, also when the sums are gathered in shares.
    for (int32_t round = 0; round < 8; ++round) {
        int32_t w, h;
        RandSize(w, h);
        for (int32_t op = 0; op < 5; ++op) {
            TiledImage fast, ref;
            RandomPair(fast, ref, w, h);
            // A layer's one-pixel nudge, whole tiles, or far enough to leave the grid.
            int32_t dx = Rand(-2, 2), dy = Rand(-2, 2);
            if (Chance(40)) {
                dx = 64 * Rand(-2, 2);
                dy = 64 * Rand(-2, 2);
            } else if (Chance(20)) {
                dx = Rand(-w - 70, w + 70);
                dy = Rand(-h - 70, h + 70);
            }
            int32_t tw, th;
            RandThumbSize(w, h, tw, th);
            Surface thumb, want;
            RandomSurface(thumb, tw, th);
            ASSERT_TRUE(want.SetSize(tw, th));
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " op " << op << " size " << w << "x" << h
                         << " fill " << std::hex << ref.FillColor() << std::dec << " offset " << dx
                         << "," << dy << " thumb " << tw << "x" << th);
            ThumbnailSums sums;
            ASSERT_TRUE(sums.Start(w, h, fast.FillColor(), thumb));
            // Half the rounds gather in a copy and merge it, as a worker's share.
            ThumbnailSums share = sums;
            ThumbnailSums* into = Chance(50) ? &share : &sums;
            bool done = false;
            if (op == 0) {
                done = fast.FlipVerticalCompacted(into);
                ref.FlipVertical();
            } else if (op == 1) {
                done = fast.FlipHorizontalCompacted(into);
                ref.FlipHorizontal();
            } else if (op == 2) {
                done = fast.NegateCompacted(into);
                ref.Negate();
            } else if (op == 3) {
                done = fast.HalfTurnCompacted(into);
                TiledImage turned;
                turned.SetSize(w, h);
                turned.SetFillColor(ref.FillColor());
                RefRotate180To(ref, turned);
                ref.Swap(turned);
            } else {
                done = fast.OffsetCompacted(dx, dy, into);
                TiledImage moved;
                moved.SetSize(w, h);
                moved.SetFillColor(ref.FillColor());
                RefCopyRectTo(ref, moved, 0, 0, w, h, dx, dy);
                ref.Swap(moved);
            }
            ASSERT_TRUE(done);
            ref.Compact();
            ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));
            if (into == &share) sums.Merge(share);
            sums.WriteTo(thumb);
            RefRenderThumbnailRect(ref, want, 0, 0, tw, th);
            ASSERT_NO_FATAL_FAILURE(ExpectSameSurface(thumb, want));
        }
    }
}

TEST_P(TiledImageReferenceTest, ReshapesTileByTileMatchTheSurfacePath) {
    // Resampling (smaller, larger, halved: the 2 x 2 box) and quarter turns built tile by
    // tile against the paper's former path: the image drawn onto a surface filled with
    // its fill colour, the surface transformed, a block loaded from it and compacted;
    // and the thumbnail summed as the tiles are made against one drawn from that.
    for (int32_t round = 0; round < 8; ++round) {
        int32_t w, h;
        RandSize(w, h);
        TiledImage src;
        RandomImage(src, w, h, RandFill());
        Surface whole;
        ASSERT_TRUE(whole.SetSize(w, h));
        whole.Fill(src.FillColor());
        src.DrawTo(whole, 0, 0);
        for (int32_t op = 0; op < 3; ++op) {
            int32_t W = h, H = w;  // a quarter turn
            if (op == 0) {
                const int32_t kind = Rand(0, 2);
                W = kind == 0   ? std::max(1, w / 2)
                    : kind == 1 ? Rand(1, 700)
                                : std::min(2 * w, 900);
                H = kind == 0   ? std::max(1, h / 2)
                    : kind == 1 ? Rand(1, 700)
                                : std::min(2 * h, 900);
            }
            SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " " << w << "x"
                                            << h << " to " << W << "x" << H);
            Surface turned;
            ASSERT_TRUE(turned.SetSize(W, H));
            if (op == 0)
                whole.ResampleTo(turned);
            else
                ASSERT_TRUE(op == 1 ? whole.RotateRightTo(turned) : whole.RotateLeftTo(turned));
            TiledImage ref, fast;
            for (TiledImage* b : {&ref, &fast}) {
                b->SetSize(W, H);
                b->SetFillColor(src.FillColor());
            }
            ref.LoadFromTTC(turned);
            ref.Compact();
            // The tiles made are summed for a thumbnail on the way.
            int32_t tw, th;
            RandThumbSize(W, H, tw, th);
            Surface thumb, want;
            ASSERT_TRUE(thumb.SetSize(tw, th) && want.SetSize(tw, th));
            ThumbnailSums sums;
            ASSERT_TRUE(sums.Start(W, H, src.FillColor(), thumb));
            ASSERT_TRUE(op == 0 ? src.ResampleInto(fast, &sums)
                                : src.QuarterTurnInto(fast, op == 1, &sums));
            ASSERT_NO_FATAL_FAILURE(ExpectSameBlock(fast, ref));
            sums.WriteTo(thumb);
            RefRenderThumbnailRect(ref, want, 0, 0, tw, th);
            ASSERT_NO_FATAL_FAILURE(ExpectSameSurface(thumb, want));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TiledImageReferenceTest, ::testing::Range(1u, 9u));

}  // namespace
}  // namespace brisolan
