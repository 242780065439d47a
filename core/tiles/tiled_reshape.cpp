// Resampling and quarter turns of a whole image, tile by tile: each result tile is
// computed from the source area its pixels read, gathered from the source tiles, and
// only where some source tile there is present.
#include <algorithm>

#include "tiles/tiled_image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisolan {

namespace {

// The source area that the image part of a result tile reads, inclusive.
struct SourceArea {
    int32_t x0, x1, y0, y1;
};

// Builds dst, a block without tiles and with src's fill colour, tile by tile:
// area(c0, c1, r0, r1) is the source area read by result columns c0..c1 and rows
// r0..r1; render(part, area, c0, c1, r0, r1, tile) writes those pixels into the tile
// at (0, 0), part holding the source area from its (0, 0). The rest of a tile that
// reaches beyond the image keeps the fill colour, as a tile loaded from a surface of
// the image's size does.
template <class Area, class Render>
bool BuildTiles(const TiledImage& src, TiledImage& dst, Area area, Render render,
                ThumbnailSums* sums) {
    if (&dst == &src || dst.TileCount() != 0 || dst.FillColor() != src.FillColor()) return false;
    const int32_t W = dst.Width(), H = dst.Height();
    if (W < 1 || H < 1 || src.Width() < 1 || src.Height() < 1) return true;
    Surface part;
    for (int32_t ty = 0; ty <= TileGrid::TileOf(H - 1); ++ty) {
        const int32_t r0 = ty * TileSize, r1 = std::min(H - 1, r0 + TileSize - 1);
        for (int32_t tx = 0; tx <= TileGrid::TileOf(W - 1); ++tx) {
            const int32_t c0 = tx * TileSize, c1 = std::min(W - 1, c0 + TileSize - 1);
            const SourceArea a = area(c0, c1, r0, r1);
            bool present = false;
            for (int32_t sty = TileGrid::TileOf(a.y0); sty <= TileGrid::TileOf(a.y1) && !present;
                 ++sty)
                for (int32_t stx = TileGrid::TileOf(a.x0);
                     stx <= TileGrid::TileOf(a.x1) && !present; ++stx)
                    present = src.HasTile(stx, sty);
            // Every sample reads the fill colour: so does every result pixel, and the
            // tile would be compacted away.
            if (!present) continue;
            const int32_t pw = a.x1 - a.x0 + 1, ph = a.y1 - a.y0 + 1;
            if (part.Width() < pw || part.Height() < ph) {
                if (!part.SetSize(std::max(part.Width(), pw), std::max(part.Height(), ph)))
                    return false;
            }
            src.DrawRectTo(part, a.x0, a.y0, pw, ph, 0, 0);
            const bool whole = c1 - c0 + 1 == TileSize && r1 - r0 + 1 == TileSize;
            Surface* tile = whole ? dst.TileToOverwrite(tx, ty) : dst.WritableTile(tx, ty);
            if (!tile) return false;
            render(part, a, c0, c1, r0, r1, *tile);
            dst.FinishTile(tx, ty, sums);
        }
    }
    return true;
}

// out[x] := the mean of a[2x], a[2x + 1], b[2x] and b[2x + 1], byte by byte, truncated,
// for x < n. Blue and red, and green and alpha, are summed in the 16-bit halves of
// 32-bit values.
void HalveRows(const uint32_t* a, const uint32_t* b, int32_t n, uint32_t* out) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0x00FF00FF);
    const auto pairSum = [&](const uint32_t* p, __m128i& rb, __m128i& ag) {
        const __m128 lo = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        const __m128 hi =
            _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        rb = _mm_add_epi32(rb, _mm_add_epi32(_mm_and_si128(even, mask), _mm_and_si128(odd, mask)));
        ag = _mm_add_epi32(ag, _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(even, 8), mask),
                                             _mm_and_si128(_mm_srli_epi32(odd, 8), mask)));
    };
    for (; x + 4 <= n; x += 4) {
        __m128i rb = _mm_setzero_si128(), ag = _mm_setzero_si128();
        pairSum(a + 2 * x, rb, ag);
        pairSum(b + 2 * x, rb, ag);
        const __m128i v =
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(rb, 2), mask),
                         _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(ag, 2), mask), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
#endif
    for (; x < n; ++x) {
        uint32_t rb = 0, ag = 0;
        for (const uint32_t v : {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]}) {
            rb += v & 0x00FF00FF;
            ag += (v >> 8) & 0x00FF00FF;
        }
        out[x] = ((rb >> 2) & 0x00FF00FF) | (((ag >> 2) & 0x00FF00FF) << 8);
    }
}

// ResampleInto for a map that halves: result tile (tx, ty) comes from the two by two
// source tiles (2tx .. 2tx + 1, 2ty .. 2ty + 1), each making one quarter of it, read
// straight from the tiles (an absent one makes a quarter of the fill colour, the mean
// of four equal pixels).
bool HalveInto(const TiledImage& src, TiledImage& dst, ThumbnailSums* sums) {
    const int32_t W = dst.Width(), H = dst.Height();
    const uint32_t fill = src.FillColor();
    constexpr int32_t Q = TileSize / 2;
    for (int32_t ty = 0; ty <= TileGrid::TileOf(H - 1); ++ty) {
        const int32_t ih = std::min(TileSize, H - ty * TileSize);
        for (int32_t tx = 0; tx <= TileGrid::TileOf(W - 1); ++tx) {
            const int32_t iw = std::min(TileSize, W - tx * TileSize);
            const Surface* quarter[2][2];
            bool any = false;
            for (int32_t qy = 0; qy < 2; ++qy)
                for (int32_t qx = 0; qx < 2; ++qx)
                    any = (quarter[qy][qx] = src.GetTile(2 * tx + qx, 2 * ty + qy)) || any;
            if (!any) continue;
            const bool whole = iw == TileSize && ih == TileSize;
            Surface* d = whole ? dst.TileToOverwrite(tx, ty) : dst.WritableTile(tx, ty);
            if (!d) return false;
            for (int32_t r = 0; r < ih; ++r) {
                const int32_t qy = r / Q;
                uint32_t* out = d->PixelRow(r);
                for (int32_t qx = 0; qx < 2 && qx * Q < iw; ++qx) {
                    const int32_t n = std::min(Q, iw - qx * Q);
                    const Surface* s = quarter[qy][qx];
                    if (s)
                        HalveRows(s->PixelRow(2 * r - TileSize * qy),
                                  s->PixelRow(2 * r + 1 - TileSize * qy), n, out + qx * Q);
                    else
                        std::fill_n(out + qx * Q, n, fill);
                }
            }
            dst.FinishTile(tx, ty, sums);
        }
    }
    return true;
}

}  // namespace

bool TiledImage::ResampleInto(TiledImage& dst, ThumbnailSums* sums) const {
    if (Width() < 1 || Height() < 1 || dst.Width() < 1 || dst.Height() < 1) return false;
    const ResampleMap map(Width(), Height(), dst.Width(), dst.Height());
    if (map.Halves()) {
        if (&dst == this || dst.TileCount() != 0 || dst.FillColor() != FillColor()) return false;
        return HalveInto(*this, dst, sums);
    }
    return BuildTiles(
        *this, dst,
        [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
            return SourceArea{map.Column(c0, 0), map.Column(c1, 3), map.Row(r0, 0), map.Row(r1, 3)};
        },
        [&](const Surface& part, const SourceArea& a, int32_t c0, int32_t c1, int32_t r0,
            int32_t r1,
            Surface& tile) { map.Render(part, a.x0, a.y0, c0, c1, r0, r1, tile, 0, 0); },
        sums);
}

bool TiledImage::QuarterTurnInto(TiledImage& dst, bool clockwise, ThumbnailSums* sums) const {
    if (dst.Width() != Height() || dst.Height() != Width()) return false;
    // Clockwise, result (x, y) := source (y, last - x) with last = the result's width - 1;
    // counter-clockwise, result (x, y) := source (last - y, x) with last its height - 1.
    const int32_t last = clockwise ? dst.Width() - 1 : dst.Height() - 1;
    return BuildTiles(
        *this, dst,
        [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
            return clockwise ? SourceArea{r0, r1, last - c1, last - c0}
                             : SourceArea{last - r1, last - r0, c0, c1};
        },
        [&](const Surface& part, const SourceArea& a, int32_t c0, int32_t c1, int32_t r0,
            int32_t r1, Surface& tile) {
            for (int32_t y = r0; y <= r1; ++y) {
                uint32_t* out = tile.PixelRow(y - r0);
                if (clockwise) {
                    // Along a result row the source column stays and the row climbs.
                    const int32_t sx = y - a.x0;
                    for (int32_t x = c0; x <= c1; ++x)
                        out[x - c0] = part.PixelRow(last - x - a.y0)[sx];
                } else {
                    const int32_t sx = last - y - a.x0;
                    for (int32_t x = c0; x <= c1; ++x) out[x - c0] = part.PixelRow(x - a.y0)[sx];
                }
            }
        },
        sums);
}

}  // namespace brisolan
