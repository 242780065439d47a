// The reference kernels, written out pixel by pixel (see tiled_reference.h).
#include "tiled_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/numeric.h"

namespace brisolan::reference {
namespace {

// Rejects NaN or infinite arguments and radii above MaxDabRadius. Zero and negative radii pass
// here, so DrawChannelDab adds its own r > 0 test.
bool DabArgsOk(float cx, float cy, float r, float alpha) {
    return std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r) && std::isfinite(alpha) &&
           r <= TiledImage::MaxDabRadius;
}

// Corners (ax, ay), (ax+G, ay), (ax, ay+G), (ax+G, ay+G): how many are outside.
int CornersOutside(int64_t ax, int64_t ay, int64_t G, int64_t R2) {
    // G is the cell side in subpixel units, and the loops visit offsets 0 and G, giving four
    // corners. A corner exactly on the circle (squared distance equal to R2) counts as outside.
    int n = 0;
    for (int64_t dy = 0; dy <= G; dy += G)
        for (int64_t dx = 0; dx <= G; dx += G)
            n += (ax + dx) * (ax + dx) + (ay + dy) * (ay + dy) >= R2;
    return n;
}

// Counts the G×G subsamples strictly inside the circle: 16 per pixel when G is 4 and 25 when G is
// 5, which is what the callers divide by.
int64_t Samples(int64_t ax, int64_t ay, int64_t G, int64_t R2) {
    int64_t count = 0;
    for (int64_t i = 0; i < G; ++i)
        for (int64_t j = 0; j < G; ++j) count += (ax + j) * (ax + j) + (ay + i) * (ay + i) < R2;
    return count;
}

// Falls linearly in squared distance, from 255 at the centre to 0 at the rim: a squared distance
// of R2/2 gives 255 - 127 = 128. Outside the circle the value is clamped to 0. R2 must be nonzero.
int64_t SoftFactor(int64_t ax, int64_t ay, int64_t R2) {
    const int64_t s = 255 - (255 * (ax * ax + ay * ay)) / R2;
    return s < 0 ? 0 : s;
}

// Pixels outside the tile grid are never written (the setters ignore them), so the
// loops skip them: that changes no pixel and keeps a reference as quick as its block is
// small, whatever the dab or span asks for.
void ClipToGrid(int64_t& lo, int64_t& hi, int32_t gridSide) {
    // hi becomes the last pixel index, one less than the side. lo can end above hi, and then the
    // callers' loops do nothing.
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, int64_t{gridSide} - 1);
}

void KeepMax(TiledMask& mask, int64_t x, int64_t y, int64_t w) {
    // Coordinates outside the int32 range are dropped before narrowing.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
    const int32_t X = static_cast<int32_t>(x), Y = static_cast<int32_t>(y);
    // The write happens only when w exceeds the stored value, so overlapping dabs and spans keep
    // the larger value.
    if (w > mask.GetChannelValue(X, Y)) mask.BlendChannelValue(X, Y, static_cast<uint8_t>(w), 255);
}

// One span along a line; Put(p, w) keeps the maximum at position p.
template <class Put>
void Span(uint8_t value, float a, float b, float alpha, int32_t gridSide, Put put) {
    // Non-finite inputs, or ends beyond MaxSpanEnd, draw nothing.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(alpha)) return;
    if (std::fabs(a) > TiledMask::MaxSpanEnd || std::fabs(b) > TiledMask::MaxSpanEnd) return;
    // One pixel of margin on each side takes in pixels that are only partly covered.
    int64_t s = TruncToInt(double(a) - 1), e = TruncToInt(double(b) + 1);
    // H is the half-length and M the midpoint, both in 1/64-pixel units: a = 2 and b = 5 give H =
    // 96 and M = 224.
    const int64_t H = TruncToInt64((double(b) - a) / 2 * 64);
    const int64_t M = TruncToInt64((double(a) + b) / 2 * 64);
    const int64_t V = TruncToInt(double(value) * alpha) & 0xFF;
    ClipToGrid(s, e, gridSide);
    for (int64_t p = s; p <= e; ++p) {
        int64_t w;
        // A pixel whose whole extent [64p, 64p+64) lies within H of M takes full V; any other
        // pixel counts its 64 subsamples. With a = 2 and b = 5, p = 2 fails the test, counts 63
        // samples with |128+i-224| < 96, and gets V*63/64.
        if (H > std::abs(M - 64 * p) + 64) {
            w = V;
        } else {
            int64_t count = 0;
            for (int64_t i = 0; i < 64; ++i) count += std::abs(64 * p + i - M) < H;
            w = V * count / 64;
        }
        put(p, w);
    }
}

// The polygon fill as defined: closing copy, repeated removal of the last duplicate
// pair, every edge tested on every line, neighbour-exchange sort.
struct Entry {
    // pos is the crossing averaged over the sublines that hit. flag and slope come from the last
    // subline that hit and decide whether that end is inset by half the slope.
    float pos;
    bool flag;
    float slope;
};

// With Rows true, lines L = from..to are horizontal and edges are crossed at y; with Rows false, x
// and y swap roles. Each line is sampled at L, L+0.25, L+0.5 and L+0.75.
template <bool Rows>
void PolygonPass(TiledMask& mask, const std::vector<IntPoint>& v, int64_t from, int64_t to,
                 float limit) {
    std::vector<Entry> table;
    for (int64_t L = from; L <= to; ++L) {
        table.clear();
        for (size_t e = 0; e + 1 < v.size(); ++e) {
            // Along the scan: u; across it: w (rows: u = x, w = y).
            float u1 = float(Rows ? v[e].x : v[e].y), w1 = float(Rows ? v[e].y : v[e].x);
            float u2 = float(Rows ? v[e + 1].x : v[e + 1].y),
                  w2 = float(Rows ? v[e + 1].y : v[e + 1].x);
            // For a non-level edge, the endpoint with the larger cross coordinate is lowered by
            // 0.01, computed in double and rounded back to float. Level edges are left unchanged.
            if (w1 != w2) {
                if (w1 > w2)
                    w1 = float(double(w1) - 0.01);
                else
                    w2 = float(double(w2) - 0.01);
            }
            float sum = 0;
            int count = 0;
            bool flag = false;
            float slope = 0;
            for (int q = 0; q < 4; ++q) {
                const float line = float(L) + 0.25f * q;
                float pos;
                bool f;
                float s;
                const bool hit = Rows ? TiledMask::EdgeCrossingAtY(u1, w1, u2, w2, line, pos, f, s)
                                      : TiledMask::EdgeCrossingAtX(w1, u1, w2, u2, line, pos, f, s);
                if (hit) {
                    sum += pos;
                    ++count;
                    flag = f;
                    slope = s;
                }
            }
            // An edge that no subline hits adds no entry.
            if (count > 0) table.push_back({sum / float(count), flag, slope});
        }
        // Neighbour-exchange sort, repeated until a full pass makes no swap; equal positions keep
        // their order.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (size_t i = 0; i + 1 < table.size(); ++i)
                if (table[i].pos > table[i + 1].pos) {
                    std::swap(table[i], table[i + 1]);
                    swapped = true;
                }
        }
        // Entries pair off in sorted order, first with second and third with fourth; an odd last
        // entry is ignored.
        for (size_t i = 0; i + 1 < table.size(); i += 2) {
            Entry p = table[i], q = table[i + 1];
            if (p.pos > q.pos) std::swap(p, q);
            // The pair is clipped to [0, limit]. Each end whose flag calls for it (the flag is
            // inverted for columns) moves inward by half its slope, and a span that ends up empty
            // or reversed draws nothing.
            float a = std::max(p.pos, 0.0f), b = std::min(q.pos, limit);
            const bool insetA = Rows ? p.flag : !p.flag, insetB = Rows ? q.flag : !q.flag;
            if (insetA) a = a + p.slope / 2;
            if (insetB) b = b - q.slope / 2;
            if (b > a) {
                // Spans are drawn at value 255 with alpha 1 through the reference span drawers, so
                // they write only where they raise the stored value.
                if (Rows)
                    DrawChannelSpanH(mask, static_cast<int32_t>(L), 255, a, b, 1.0f);
                else
                    DrawChannelSpanV(mask, static_cast<int32_t>(L), 255, a, b, 1.0f);
            }
        }
    }
}

}  // namespace

void DrawDab(TiledImage& img, uint32_t color, bool soft, float cx, float cy, float r, float alpha) {
    if (!DabArgsOk(cx, cy, r, alpha)) return;
    // Radii below 3 are always drawn hard.
    if (r < 3) soft = false;
    int64_t x0 = TruncToInt(double(cx) - r), x1 = TruncToInt(double(cx) + r);
    int64_t y0 = TruncToInt(double(cy) - r), y1 = TruncToInt(double(cy) + r);
    ClipToGrid(x0, x1, img.GridPixelWidth());
    ClipToGrid(y0, y1, img.GridPixelHeight());
    const int64_t R = TruncToInt(4.0 * r), CX = TruncToInt(4.0 * cx), CY = TruncToInt(4.0 * cy);
    const int64_t A = std::clamp(TruncToInt(255.0 * alpha), 0, 255);
    const int64_t R2 = R * R;
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            const int64_t ax = 4 * x - CX, ay = 4 * y - CY;
            // Each pixel is a 4×4 subsample cell. Four corners inside means full coverage, four
            // outside means the pixel is skipped, and anything else counts the 16 samples.
            const int out = CornersOutside(ax, ay, 4, R2);
            if (out == 4) continue;
            const int64_t S = soft ? SoftFactor(ax, ay, R2) : 0;
            int64_t o;
            if (out == 0) {
                o = soft ? (A * S) >> 8 : A;
            } else {
                const int64_t count = Samples(ax, ay, 4, R2);
                // Edge pixels scale by their covered fraction: 10 of 16 samples at A = 200 give
                // 125.
                o = soft ? ((A * count * S) >> 8) / 16 : A * count / 16;
            }
            img.BlendPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), color | 0xFF000000u,
                           static_cast<uint8_t>(o & 0xFF));
        }
    }
}

void DrawChannelDab(TiledMask& mask, uint8_t value, float cx, float cy, float r, float alpha,
                    bool soft) {
    // !(r > 0) also rejects NaN, zero and negative radii before the shared checks.
    if (!(r > 0) || !DabArgsOk(cx, cy, r, alpha)) return;
    int64_t x0 = TruncToInt(double(cx) - r), x1 = TruncToInt(double(cx) + r);
    int64_t y0 = TruncToInt(double(cy) - r), y1 = TruncToInt(double(cy) + r);
    ClipToGrid(x0, x1, mask.GridPixelWidth());
    ClipToGrid(y0, y1, mask.GridPixelHeight());
    // The mask dab works on a 5×5 subgrid, so coverage is measured out of 25.
    const int64_t R = TruncToInt(5.0 * r), CX = TruncToInt(5.0 * cx), CY = TruncToInt(5.0 * cy);
    const int64_t V = std::clamp(TruncToInt(double(value) * alpha), 0, 255);
    // A radius that scales to R = 0 returns here, before SoftFactor could divide by R2 = 0.
    if (R == 0) return;
    const int64_t R2 = R * R;
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            const int64_t ax = 5 * x - CX, ay = 5 * y - CY;
            // For r of 3 or less, the corner test is skipped and every pixel counts its 25
            // samples. A pixel with none gets w = 0, which KeepMax never writes.
            const int out = r > 3 ? CornersOutside(ax, ay, 5, R2) : 1;
            if (out == 4) continue;
            const int64_t S = soft ? SoftFactor(ax, ay, R2) : 0;
            int64_t w;
            if (out == 0) {
                w = soft ? (V * S) >> 8 : V;
            } else {
                const int64_t count = Samples(ax, ay, 5, R2);
                w = soft ? ((V * count * S) >> 8) / 25 : V * count / 25;
            }
            KeepMax(mask, x, y, w);
        }
    }
}

void DrawChannelSpanH(TiledMask& mask, int32_t y, uint8_t value, float a, float b, float alpha) {
    Span(value, a, b, alpha, mask.GridPixelWidth(),
         [&](int64_t x, int64_t w) { KeepMax(mask, x, y, w); });
}

void DrawChannelSpanV(TiledMask& mask, int32_t x, uint8_t value, float a, float b, float alpha) {
    Span(value, a, b, alpha, mask.GridPixelHeight(),
         [&](int64_t y, int64_t w) { KeepMax(mask, x, y, w); });
}

void DrawBlurDab(TiledImage& dst, const TiledImage& src, int32_t k, float cx, float cy, float r) {
    // An image is never blurred into itself. The alpha check receives 0, so only position and
    // radius are actually tested.
    if (&dst == &src || !DabArgsOk(cx, cy, r, 0)) return;
    k = std::clamp(k, 1, TiledImage::MaxBlurHalfSize);
    // D is the box area: k = 2 gives 25 pixels.
    const uint32_t D = static_cast<uint32_t>((2 * k + 1) * (2 * k + 1));
    // The box reaches one pixel further right and down than the other dab kernels.
    int64_t x0 = TruncToInt(double(cx) - r), x1 = TruncToInt(double(cx) + r + 1);
    int64_t y0 = TruncToInt(double(cy) - r), y1 = TruncToInt(double(cy) + r + 1);
    ClipToGrid(x0, x1, dst.GridPixelWidth());
    ClipToGrid(y0, y1, dst.GridPixelHeight());
    const int64_t R = TruncToInt(4.0 * r), CX = TruncToInt(4.0 * cx), CY = TruncToInt(4.0 * cy);
    const int64_t R2 = R * R;
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            const int64_t ax = 4 * x - CX, ay = 4 * y - CY;
            // Only pixels whose whole cell lies inside the circle are blurred; rim pixels are left
            // alone.
            if (CornersOutside(ax, ay, 4, R2) != 0) continue;
            const int64_t S = SoftFactor(ax, ay, R2);
            uint32_t b = 0, g = 0, rr = 0, a = 0;
            for (int64_t sy = y - k; sy <= y + k; ++sy)
                for (int64_t sx = x - k; sx <= x + k; ++sx)
                    src.GetPixelChannels(static_cast<int32_t>(sx), static_cast<int32_t>(sy), true,
                                         b, g, rr, a);
            // Dividing each channel sum by D gives its box mean, and S, the blend amount, makes
            // the blur fade toward the rim.
            const uint32_t c = 0xFF000000u | (rr / D) << 16 | (g / D) << 8 | (b / D);
            dst.BlendPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c,
                           static_cast<uint8_t>(S));
        }
    }
}

void BlurThroughMask(const TiledImage& src, TiledImage& dst, const TiledMask& mask, int32_t x,
                     int32_t y, int32_t w, int32_t h) {
    if (&dst == &src) return;
    int64_t x0 = x, x1 = int64_t{x} + w - 1, y0 = y, y1 = int64_t{y} + h - 1;
    ClipToGrid(x0, x1, dst.GridPixelWidth());
    ClipToGrid(y0, y1, dst.GridPixelHeight());
    for (int64_t py = y0; py <= y1; ++py) {
        for (int64_t px = x0; px <= x1; ++px) {
            const int32_t X = static_cast<int32_t>(px), Y = static_cast<int32_t>(py);
            const uint32_t m = mask.GetChannelValue(X, Y);
            // A mask value of 0 or 1 copies the source pixel unchanged.
            if (m <= 1) {
                dst.SetPixel(X, Y, src.GetPixel(X, Y));
                continue;
            }
            // c weights the centre pixel, falling from 30 at m = 2 down to 1 for m of 31 or more.
            const uint32_t c = 32 - std::min<uint32_t>(m, 31);
            uint32_t cb, cg, cr, ca, sb = 0, sg = 0, sr = 0, sa = 0;
            src.GetPixelChannels(X, Y, false, cb, cg, cr, ca);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0)
                        src.GetPixelChannels(X + dx, Y + dy, true, sb, sg, sr, sa);
            // Weighted mean of the centre times c and the eight neighbours' sum, divided by c + 8.
            // For example, m = 24 gives c = 8, so the centre weighs as much as all the neighbours
            // together.
            const uint32_t out = 0xFF000000u | ((c * cr + sr) / (c + 8)) << 16 |
                                 ((c * cg + sg) / (c + 8)) << 8 | ((c * cb + sb) / (c + 8));
            dst.SetPixel(X, Y, out);
        }
    }
}

void FillPolygon(TiledMask& mask, const IntPoint* points, int32_t n) {
    if (!points || n < 1) return;
    std::vector<IntPoint> v(points, points + n);
    // Appending the first point closes the ring.
    v.push_back(points[0]);
    // Each round removes the second point of the last adjacent duplicate pair until none is left:
    // A,B,B,C plus the closing A becomes A,B,C,A.
    for (bool found = true; found;) {
        found = false;
        size_t last = 0;
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (v[i].x == v[i + 1].x && v[i].y == v[i + 1].y) {
                last = i;
                found = true;
            }
        if (found) v.erase(v.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        // This check runs every round, even when nothing was removed, so fewer than three input
        // points also draw nothing.
        if (v.size() < 4) return;
    }
    int64_t minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (const IntPoint& p : v) {
        minX = std::min<int64_t>(minX, p.x), maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y), maxY = std::max<int64_t>(maxY, p.y);
    }
    // Line ranges are clamped to 0..Width or 0..Height inclusive, and each span is then limited by
    // the other dimension.
    auto clampTo = [](int64_t v, int64_t hi) { return std::clamp<int64_t>(v, 0, hi); };
    // A row pass and then a column pass cover the same polygon, both drawing through the span
    // drawers.
    PolygonPass<true>(mask, v, clampTo(minY, mask.Height()), clampTo(maxY, mask.Height()),
                      float(mask.Width()));
    PolygonPass<false>(mask, v, clampTo(minX, mask.Width()), clampTo(maxX, mask.Width()),
                       float(mask.Height()));
}

}  // namespace brisolan::reference
