// Lines, rectangles, reduction, resampling, quarter turns, the view and dabs on Surface.
//
// Besides the worked examples, each kernel is compared on random cases with a plain
// transcription of its rules (32-bit walks, clamped reads through GetPixel, writes
// through SetPixel/BlendPixel) inside the range where 32-bit arithmetic cannot wrap:
// the fast, clipped 64-bit kernels must give the same pixels there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "base/numeric.h"
#include "golden_pixels.h"
#include "pixels/blend.h"
#include "pixels/composite_rows.h"
#include "pixels/surface.h"
#include "pixels/view_kernels.h"

namespace brisolan {
namespace {

// RefView writes this colour wherever the fixed-point position falls outside the source, and the
// view tests expect DrawTransformedTo to do the same. Its top byte is zero, so it differs from any
// opaque paper pixel.
constexpr uint32_t kDesk = 0x00606060;

// Every pixel, alpha byte included, gets a full 32-bit draw from the seeded generator. Each test's
// source is therefore the same on every run, and a kernel that mishandles alpha cannot hide behind
// a constant alpha.
void FillRandom(Surface& s, std::mt19937& rng) {
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x) s.SetPixel(x, y, static_cast<uint32_t>(rng()));
}

// Reads through GetPixel from row 0 upward, so the order is the picture's own row-major order
// whatever the storage layout. The hash and the golden records depend on this order.
std::vector<uint32_t> PixelsOf(const Surface& s) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x) v.push_back(s.GetPixel(x, y));
    return v;
}

// ASSERT stops at the first differing pixel, so a bad kernel reports one pixel instead of
// thousands. The looping tests then check HasFatalFailure to leave their own loops.
void ExpectSamePixels(const Surface& a, const Surface& b, const char* what) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << what << " at " << x << "," << y;
}

// For each {source width, height, destination width, height}: a random source taken
// through kernel into one destination and through reference into another gives the
// same pixels.
template <typename Kernel, typename Reference>
void ExpectScaledAlike(std::initializer_list<std::array<int32_t, 4>> sizes, std::mt19937& rng,
                       Kernel kernel, Reference reference, const char* what) {
    // The generator carries on from case to case, so each size gets a different random source
    // while the whole run stays reproducible.
    for (const auto& sz : sizes) {
        Surface src, a, b;
        src.SetSize(sz[0], sz[1]);
        a.SetSize(sz[2], sz[3]);
        b.SetSize(sz[2], sz[3]);
        FillRandom(src, rng);
        // Kernel and reference write into two separate destinations of the same size, so neither
        // can see the other's output.
        kernel(src, a);
        reference(src, b);
        ExpectSamePixels(a, b, what);
    }
}

// A float in [lo, hi) from the generator (no implementation-defined distributions).
float RandomFloat(std::mt19937& rng, float lo, float hi) {
    // rng() % 100000 is 0..99999, scaled onto the span. For example lo -30, hi 70 and a draw of
    // 50000 give -30 + 100 × 0.5 = 20.
    return lo + (hi - lo) * static_cast<float>(rng() % 100000) / 100000.0f;
}

// What BlendPixel makes of a black opaque pixel under white with weight a.
uint32_t WhiteOverBlack(uint8_t a) {
    // At full weight BlendPixel stores the colour exactly as passed, alpha byte included. That is
    // why full-weight pixels of the line tests read 0x00FFFFFF.
    if (a == 255) return 0x00FFFFFF;
    // Below full weight each channel steps from 0 toward 255 and alpha stays opaque. For example a
    // weight of 128 gives LerpStep(0, 255, 128) = 127, so the pixel reads 0xFF7F7F7F.
    const uint32_t c = LerpStep(0, 255, a);
    return 0xFF000000 | c << 16 | c << 8 | c;
}

// ---------------------------------------------------------------------------------
// Transcriptions of the rules, 32-bit as written.

void RefLine(Surface& s, uint32_t color, bool aa, float X0, float Y0, float X1, float Y1,
             bool fading = false, float A0 = 0, float A1 = 0) {
    // Distances are taken in double so that far float coordinates keep their difference. The test
    // is strict, so a 45-degree line (dx equal to dy) is walked along y.
    const double dx = std::fabs(static_cast<double>(X0) - X1);
    const double dy = std::fabs(static_cast<double>(Y0) - Y1);
    const bool xMajor = dx > dy;
    // Coordinates are renamed into major (walked) and minor (stepped) axes, each end keeping its
    // opacity.
    double ma0 = xMajor ? X0 : Y0, mi0 = xMajor ? Y0 : X0, e0 = A0;
    double ma1 = xMajor ? X1 : Y1, mi1 = xMajor ? Y1 : X1, e1 = A1;
    // The walk always runs from the smaller major coordinate. Minor value and opacity swap
    // together, so a line drawn from either end sets the same pixels with the same weights.
    if (ma1 < ma0) {
        std::swap(ma0, ma1);
        std::swap(mi0, mi1);
        std::swap(e0, e1);
    }
    // The minor step is in 16.16 fixed point and divides by the span plus one, so the walk falls
    // short on the minor axis. For (0,0) to (10,5): step = 5/11 × 65536 = 29789, and at x 10 the
    // minor value 297890 >> 16 is row 4, not 5.
    const int32_t step =
        ma1 - ma0 == 0 ? 0 : static_cast<int32_t>((mi1 - mi0) / (ma1 - ma0 + 1) * 65536);
    // 32-bit as written: a minor start beyond about ±32768 wraps. The reference is therefore only
    // compared on coordinates where this cannot happen.
    int32_t minor = static_cast<int32_t>(mi0 * 65536);
    float e = static_cast<float>(e0);
    // Opacity advances by the same span-plus-one division. For 0 to 1 over x 0..10 the last pixel
    // gets e = 10/11, and 10/11 × 255 truncates to 231.
    const float inc = ma1 - ma0 == 0 ? 0.0f : static_cast<float>((e1 - e0) / (ma1 - ma0 + 1));
    // Both ends are truncated and the last one is included, so a zero-length line still visits one
    // point.
    for (int32_t p = static_cast<int32_t>(ma0); p <= static_cast<int32_t>(ma1); ++p) {
        // m is the integer minor coordinate and f the top eight bits of its fraction (0..255),
        // used as the anti-aliasing split.
        const uint32_t m = static_cast<uint32_t>(minor) >> 16;
        const uint32_t f = (static_cast<uint32_t>(minor) & 0xFFFF) >> 8;
        // A minor value above 0x7FFFFFFF came from a negative fixed-point position, so that pixel
        // is skipped. Every other coordinate goes straight to BlendPixel.
        const auto put = [&](uint32_t mm, int32_t a) {
            if (mm > 0x7FFFFFFF) return;
            const auto mi = static_cast<int32_t>(mm);
            if (xMajor)
                s.BlendPixel(p, mi, color, static_cast<uint8_t>(a));
            else
                s.BlendPixel(mi, p, color, static_cast<uint8_t>(a));
        };
        // A hard line puts full weight on m. An anti-aliased one splits 255 - f and f between m
        // and m + 1: at y 2.5, f is 128, so row 2 gets 127 and row 3 gets 128.
        if (!fading) {
            if (!aa)
                put(m, 255);
            else
                put(m, static_cast<int32_t>(255 - f)), put(m + 1, static_cast<int32_t>(f));
        } else {
            // Fading lines scale those same weights by the running opacity e, truncating toward
            // zero.
            if (!aa)
                put(m, static_cast<int32_t>(static_cast<double>(e) * 255));
            else
                put(m, static_cast<int32_t>((255 - f) * static_cast<double>(e))),
                    put(m + 1, static_cast<int32_t>(f * static_cast<double>(e)));
        }
        // Minor position and opacity advance once per major step, after both pixels of the step
        // are drawn.
        minor += step;
        e += inc;
    }
}

// Each destination pixel averages a (bx+1) × (by+1) block starting at (xr·c) >> 10, with xr the
// size ratio in 10-bit fixed point. Blocks overlap by one pixel: 100 → 50 gives xr 2048 and bx 2,
// so 3 × 3 blocks at 2c. An enlargement gives bx 0, a single sample.
void RefShrink(const Surface& src, Surface& dst) {
    const int32_t sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    const int32_t xr = static_cast<int32_t>(static_cast<double>(sw) / dw * 1024);
    const int32_t yr = static_cast<int32_t>(static_cast<double>(sh) / dh * 1024);
    const int32_t bx = static_cast<int32_t>(static_cast<double>(sw) / dw);
    const int32_t by = static_cast<int32_t>(static_cast<double>(sh) / dh);
    const int32_t n = (bx + 1) * (by + 1);
    for (int32_t r = 0; r < dh; ++r)
        for (int32_t c = 0; c < dw; ++c) {
            int32_t a = 0, rr = 0, g = 0, b = 0;
            // Reads past the source's edges are clamped, so the last blocks repeat the edge
            // pixels. The channels are summed into a, rr, g and b, then divided by n.
            for (int32_t j = 0; j <= by; ++j)
                for (int32_t i = 0; i <= bx; ++i)
                    src.GetPixelChannels(((xr * c) >> 10) + i, ((yr * r) >> 10) + j, a, rr, g, b,
                                         true);
            // Each channel's average is truncated before being packed back into ARGB order.
            dst.SetPixel(
                c, r, static_cast<uint32_t>((a / n) << 24 | (rr / n) << 16 | (g / n) << 8 | b / n));
        }
}

// Takes 4 × 4 samples per destination pixel, spaced a quarter of the size ratio apart, and divides
// each channel sum by 16. For 4 × 4 into 1 × 1: xr 4096 and xs 1024, so the samples are every
// source pixel once.
void RefResample(const Surface& src, Surface& dst) {
    const int32_t sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    const int32_t xr = static_cast<int32_t>(static_cast<double>(sw) / dw * 1024);
    const int32_t yr = static_cast<int32_t>(static_cast<double>(sh) / dh * 1024);
    const int32_t xs = static_cast<int32_t>(static_cast<double>(sw) / dw / 4 * 1024);
    const int32_t ys = static_cast<int32_t>(static_cast<double>(sh) / dh / 4 * 1024);
    for (int32_t r = 0; r < dh; ++r)
        for (int32_t c = 0; c < dw; ++c) {
            int32_t a = 0, rr = 0, g = 0, b = 0;
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t i = 0; i < 4; ++i)
                    src.GetPixelChannels((xr * c + xs * i) >> 10, (yr * r + ys * j) >> 10, a, rr, g,
                                         b, true);
            dst.SetPixel(
                c, r,
                static_cast<uint32_t>((a / 16) << 24 | (rr / 16) << 16 | (g / 16) << 8 | b / 16));
        }
}

// Each destination row starts at column 0, at (-hw, y - hh) × scale. That point is turned by the
// angle about the centre (cx, cy) and then stepped by (c, s) × scale per column. With angle 0,
// scale 1 and centre (2, 1) on a 10 × 8 view, column x of row y reads paper (x - 3, y - 3).
void RefView(const Surface& src, Surface& dst, float cx, float cy, int32_t X0, int32_t Y0,
             int32_t W, int32_t H, float angle, float scale) {
    // Uses the bundled BrCos and BrSin, the same ones the view maps with.
    const float c = static_cast<float>(BrCos(angle)), s = static_cast<float>(BrSin(angle));
    const int32_t hw = dst.Width() / 2, hh = dst.Height() / 2;
    for (int32_t y = Y0; y < Y0 + H; ++y) {
        // Rows outside the destination are skipped, so rectangles reaching past the top or bottom
        // stay harmless.
        if (y < 0 || y >= dst.Height()) continue;
        const float u = static_cast<float>(-hw) * scale;
        const float v = static_cast<float>(y - hh) * scale;
        float sx = c * u - s * v + cx;
        float sy = s * u + c * v + cy;
        const float du = c * scale, dv = s * scale;
        // Going through int32 then uint32 makes a negative position a huge unsigned value. The
        // single unsigned bound test below then rejects both sides of the paper.
        uint32_t px = static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(sx) * 65536));
        uint32_t py = static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(sy) * 65536));
        const uint32_t ddx =
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(du) * 65536));
        const uint32_t ddy =
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(dv) * 65536));
        // A rectangle's columns step on from the row's column 0, as in the full frame.
        for (int32_t x = 0; x < X0 + W; ++x) {
            if (x < X0) {
                px += ddx;
                py += ddy;
                continue;
            }
            uint32_t color = kDesk;
            // Only positions inside the source, in 16.16, read the paper. Anything else gets the
            // desk colour.
            if (px < static_cast<uint32_t>(src.Width()) * 65536 &&
                py < static_cast<uint32_t>(src.Height()) * 65536)
                color =
                    src.GetPixel(static_cast<int32_t>(px >> 16), static_cast<int32_t>(py >> 16));
            dst.SetPixel(x, y, color);
            px += ddx;
            py += ddy;
        }
    }
}

// Works in quarter pixels: R, the centre and each pixel's corner offsets (ax, ay) are scaled by 4,
// and coverage is compared on squared distances against R2. Below radius 3 a dab is always hard.
void RefDab(Surface& s, uint32_t color, bool soft, float X, float Y, float radius, float opacity) {
    if (radius < 3) soft = false;
    const int32_t R = static_cast<int32_t>(radius * 4);
    const int32_t cx = static_cast<int32_t>(X * 4), cy = static_cast<int32_t>(Y * 4);
    const int32_t op = static_cast<int32_t>(opacity * 255);
    const int32_t R2 = R * R;
    // The box runs from the truncated centre minus radius to the truncated centre plus radius,
    // both ends included.
    for (int32_t y = static_cast<int32_t>(Y - radius); y <= static_cast<int32_t>(Y + radius); ++y)
        for (int32_t x = static_cast<int32_t>(X - radius); x <= static_cast<int32_t>(X + radius);
             ++x) {
            const int32_t ax = 4 * x - cx, ay = 4 * y - cy;
            int out = 0;
            // Tests the pixel's four corners (offsets 0 and 4 quarter units). A pixel with all
            // four outside is left alone.
            for (int j = 0; j <= 4; j += 4)
                for (int i = 0; i <= 4; i += 4)
                    out += (ax + i) * (ax + i) + (ay + j) * (ay + j) >= R2;
            if (out == 4) continue;
            int32_t falloff = 255;
            // The soft falloff drops linearly with the squared distance of the pixel's top-left
            // corner and never goes below 0.
            if (soft) falloff = std::max(0, 255 - ((ax * ax + ay * ay) * 255) / R2);
            int32_t alpha;
            // With all corners inside, the pixel gets the opacity, or the opacity times the
            // falloff shifted right by 8.
            if (out == 0) {
                alpha = soft ? (op * falloff) >> 8 : op;
            } else {
                // Otherwise the pixel counts how many of its 16 quarter points lie inside. For
                // radius 5 at (10, 10), pixel (13, 13) has ax = ay = 12; 13 points are inside, so
                // alpha is 255 × 13 / 16 = 207.
                int32_t n = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) n += (ax + i) * (ax + i) + (ay + j) * (ay + j) < R2;
                alpha = soft ? ((op * n * falloff) >> 8) / 16 : (op * n) / 16;
            }
            // The colour is forced opaque before blending, whatever its alpha byte was.
            s.BlendPixel(x, y, color | 0xFF000000, static_cast<uint8_t>(alpha));
        }
}

// ---------------------------------------------------------------------------------
// Lines and rectangles

TEST(SurfaceLines, EndsAndDirection) {
    // A new surface reads opaque black, 0xFF000000. A horizontal line from x 0 to 10 sets all 11
    // pixels, both ends included.
    Surface s;
    s.SetSize(16, 12);
    s.DrawLine(0x00FFFFFF, false, 0, 0, 10, 0);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(s.GetPixel(x, 0), x <= 10 ? 0x00FFFFFFu : 0xFF000000u) << x;

    // A slanted line falls short on the minor axis and is the same from either end.
    Surface a, b;
    // Two lines drawn between the same points but from opposite ends must give the same pixels.
    a.SetSize(16, 12);
    b.SetSize(16, 12);
    a.DrawLine(0x00FFFFFF, false, 0, 0, 10, 5);
    b.DrawLine(0x00FFFFFF, false, 10, 5, 0, 0);
    ExpectSamePixels(a, b, "reversed");
    // The short minor step stops this line at row 4 in the last column (10), as the RefLine
    // example traces.
    EXPECT_EQ(a.GetPixel(10, 4), 0x00FFFFFFu);
    EXPECT_EQ(a.GetPixel(10, 5), 0xFF000000u);

    // A zero-length line sets one pixel.
    Surface p;
    p.SetSize(8, 8);
    // Span zero means step zero and a single iteration, at the truncated point (3, 4).
    p.DrawLine(0x00112233, false, 3.5f, 4.25f, 3.5f, 4.25f);
    int set = 0;
    for (uint32_t v : PixelsOf(p)) set += v != 0xFF000000u;
    EXPECT_EQ(set, 1);
    EXPECT_EQ(p.GetPixel(3, 4), 0x00112233u);
}

TEST(SurfaceLines, AntiAliasedAndFadingAlphas) {
    Surface s;
    s.SetSize(16, 8);
    // At y 2.5 the fraction is 128, so rows 2 and 3 share the weight as 127 and 128 and row 4 is
    // untouched.
    s.DrawLine(0x00FFFFFF, true, 0, 2.5f, 10, 2.5f);
    EXPECT_EQ(s.GetPixel(5, 2), WhiteOverBlack(127));
    EXPECT_EQ(s.GetPixel(5, 3), WhiteOverBlack(128));
    EXPECT_EQ(s.GetPixel(5, 4), 0xFF000000u);

    // Opacity 0 to 1 over 11 pixels: the first is untouched, the last gets 10/11 * 255.
    Surface f;
    f.SetSize(16, 4);
    // Arguments are colour, anti-aliasing flag, then x, y and opacity for each end. Opacity runs
    // from 0 at x 0 to 1 at x 10.
    f.DrawFadingLine(0x00FFFFFF, false, 0, 1, 0, 10, 1, 1);
    EXPECT_EQ(f.GetPixel(0, 1), 0xFF000000u);
    EXPECT_EQ(f.GetPixel(10, 1), WhiteOverBlack(231));
    // Walked from the other end, the opacities go with their points.
    Surface g;
    g.SetSize(16, 4);
    // Reversed, with the opacities swapped along with their points.
    g.DrawFadingLine(0x00FFFFFF, false, 10, 1, 1, 0, 1, 0);
    ExpectSamePixels(f, g, "fading reversed");
}

TEST(SurfaceLines, MatchTheWalkAsWritten) {
    // i % 4 covers all four cases, 100 times each: anti-aliased plain, hard plain, anti-aliased
    // fading and hard fading. The ends range from -30 to 70, so many lines cross the edges.
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
        Surface a, b;
        a.SetSize(40, 30);
        b.SetSize(40, 30);
        FillRandom(a, rng);
        // b starts as a copy of a, so both lines blend over the same random ground.
        a.CopyTo(b, 0, 0);
        const float x0 = RandomFloat(rng, -30, 70), y0 = RandomFloat(rng, -30, 60);
        const float x1 = RandomFloat(rng, -30, 70), y1 = RandomFloat(rng, -30, 60);
        const bool aa = i % 2 == 0;
        const uint32_t color = static_cast<uint32_t>(rng());
        if (i % 4 < 2) {
            a.DrawLine(color, aa, x0, y0, x1, y1);
            RefLine(b, color, aa, x0, y0, x1, y1);
        } else {
            const float e0 = RandomFloat(rng, 0, 1), e1 = RandomFloat(rng, 0, 1);
            a.DrawFadingLine(color, aa, x0, y0, e0, x1, y1, e1);
            RefLine(b, color, aa, x0, y0, x1, y1, true, e0, e1);
        }
        ExpectSamePixels(a, b, "line");
        // After the first mismatch the loop stops, so a bad line reports once.
        if (HasFatalFailure()) return;
    }
}

// 65539 is 65536 + 3, so 65539 × 65536 passes 2^32. A 32-bit minor value would wrap onto row 3 of
// this 16-row surface, yet every pixel must stay black.
TEST(SurfaceLines, FarCoordinatesNeitherWrapNorCost) {
    Surface s;
    s.SetSize(16, 16);
    // 65539 * 65536 passes 2^32: a 32-bit minor value would wrap onto row 3.
    s.DrawLine(0x00FFFFFF, false, 0, 65539.0f, 10, 65539.0f);
    s.DrawLine(0x00FFFFFF, true, 0, 65539.0f, 10, 65539.5f);
    for (uint32_t v : PixelsOf(s)) ASSERT_EQ(v, 0xFF000000u);
    // A line two billion pixels long costs only its 16 pixels on the surface.
    s.DrawLine(0x00FFFFFF, false, -1e9f, 5, 1e9f, 5);
    s.DrawFadingLine(0x00FFFFFF, false, 7, -3e9f, 1, 7, 3e9f, 1);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(s.GetPixel(x, 5), 0x00FFFFFFu);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(s.GetPixel(7, y), 0x00FFFFFFu);
    // NaN and infinities draw at most a pixel and never hang.
    s.DrawLine(0x00FFFFFF, true, NAN, 1, INFINITY, -INFINITY);
    s.DrawFadingLine(0x00FFFFFF, true, 1, NAN, NAN, 3, 4, INFINITY);
}

TEST(SurfaceLines, RectOutline) {
    Surface s;
    s.SetSize(10, 8);
    // Arguments are x, y, width, height: the outline covers columns 2..6 and rows 1..4, and its
    // inside is left alone.
    s.DrawRect(2, 1, 5, 4, 0x00ABCDEF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x <= 6 && y >= 1 && y <= 4;
            const bool edge = inside && (x == 2 || x == 6 || y == 1 || y == 4);
            EXPECT_EQ(s.GetPixel(x, y), edge ? 0x00ABCDEFu : 0xFF000000u) << x << "," << y;
        }
}

// ---------------------------------------------------------------------------------
// Reduction and resampling

TEST(SurfaceShrink, HalvingAveragesOverlappingThreeByThreeBlocks) {
    // 100 → 50 is checked against a direct 3 × 3 average at (2c, 2r). The last column and row
    // reach one pixel past the source and read clamped edge pixels.
    std::mt19937 rng(1);
    Surface src, dst;
    src.SetSize(100, 100);
    dst.SetSize(50, 50);
    FillRandom(src, rng);
    src.ShrinkTo(dst);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const uint32_t v = src.GetPixel(2 * c + i, 2 * r + j);
                    // Each channel byte is summed separately and divided by 9, truncated, matching
                    // RefShrink's n of (2+1) × (2+1).
                    for (int k = 0; k < 4; ++k) sum[k] += (v >> (8 * k)) & 0xFF;
                }
            uint32_t want = 0;
            for (int k = 0; k < 4; ++k) want |= (sum[k] / 9) << (8 * k);
            ASSERT_EQ(dst.GetPixel(c, r), want) << c << "," << r;
        }
}

TEST(SurfaceShrink, MatchesTheFilterAsWrittenAndRectIsInclusive) {
    std::mt19937 rng(2);
    // The sizes cover halving, odd ratios, enlargement (5 × 9 into 12 × 20), a 1 × 1 result and an
    // equal-size copy.
    ExpectScaledAlike(
        {{100, 100, 50, 50},
         {97, 61, 13, 7},
         {5, 9, 12, 20},
         {64, 3, 1, 1},
         {333, 200, 47, 46},
         {7, 7, 7, 7}},
        rng, [](const Surface& src, Surface& dst) { src.ShrinkTo(dst); }, RefShrink, "shrink");
    // The rectangle form writes columns X..X + W and rows Y..Y + H, both included.
    Surface src, full, part;
    src.SetSize(90, 60);
    full.SetSize(30, 20);
    part.SetSize(30, 20);
    FillRandom(src, rng);
    src.ShrinkTo(full);
    part.Fill(0x01020304);
    // Arguments are x 4, y 3, w 10, h 5. Because both ends are included, this writes 11 × 6
    // pixels, each equal to the full shrink's pixel there.
    src.ShrinkRectTo(part, 4, 3, 10, 5);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool in = x >= 4 && x <= 14 && y >= 3 && y <= 8;
            ASSERT_EQ(part.GetPixel(x, y), in ? full.GetPixel(x, y) : 0x01020304u) << x << "," << y;
        }
    // A rectangle far larger than the destination is cut to it, so every pixel then matches the
    // full shrink.
    src.ShrinkRectTo(part, -1000000, -1000000, 2000000, 2000000);  // clipped to Dest
    ExpectSamePixels(part, full, "clipped rect");
}

TEST(SurfaceResample, GoldenAndAsWritten) {
    // 4 x 4 into 1 x 1: the 16 samples are every pixel once.
    Surface src, one;
    src.SetSize(4, 4);
    one.SetSize(1, 1);
    uint32_t sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        // The product wraps in 32 bits. That only makes the 16 values differ in every channel, and
        // the sums are taken from what was actually stored.
        const uint32_t v = 0x01030507u * static_cast<uint32_t>(i * 13 + 1);
        src.SetPixel(i % 4, i / 4, v);
        for (int k = 0; k < 4; ++k) sum[k] += (v >> (8 * k)) & 0xFF;
    }
    src.ResampleTo(one);
    uint32_t want = 0;
    for (int k = 0; k < 4; ++k) want |= (sum[k] / 16) << (8 * k);
    EXPECT_EQ(one.GetPixel(0, 0), want);

    // 1 x 1 into any size fills Dest with the pixel.
    Surface dot, big;
    dot.SetSize(1, 1);
    // 1 → 7 gives xr 146 and xs 36. Even the last sample, 146 × 6 + 36 × 3 = 984, is below 1024,
    // so every sample reads pixel (0, 0) and the alpha 0x80 comes through too.
    dot.SetPixel(0, 0, 0x80C0FFEE);
    big.SetSize(7, 5);
    dot.ResampleTo(big);
    for (uint32_t v : PixelsOf(big)) EXPECT_EQ(v, 0x80C0FFEEu);

    std::mt19937 rng(3);
    // The sizes cover reduction, enlargement, a one-row source and near-equal sizes (999 × 701
    // from 1000 × 700).
    ExpectScaledAlike(
        {{100, 80, 50, 40},
         {37, 53, 100, 21},
         {640, 480, 333, 250},
         {3, 3, 9, 9},
         {250, 1, 7, 3},
         {1000, 700, 999, 701}},
        rng, [](const Surface& src, Surface& dst) { src.ResampleTo(dst); }, RefResample,
        "resample");
}

// ---------------------------------------------------------------------------------
// Quarter turns

TEST(SurfaceTurns, RowBecomesColumnAndSizesAreChecked) {
    // P and Q mark the two ends of the row, so the turn's direction shows in which one lands on
    // top.
    Surface row, right, left;
    row.SetSize(2, 1);
    row.SetPixel(0, 0, 0x11111111);  // P
    row.SetPixel(1, 0, 0x22222222);  // Q
    right.SetSize(1, 2);
    left.SetSize(1, 2);
    ASSERT_TRUE(row.RotateRightTo(right));
    ASSERT_TRUE(row.RotateLeftTo(left));
    EXPECT_EQ(right.GetPixel(0, 0), 0x11111111u);
    EXPECT_EQ(right.GetPixel(0, 1), 0x22222222u);
    EXPECT_EQ(left.GetPixel(0, 0), 0x22222222u);
    EXPECT_EQ(left.GetPixel(0, 1), 0x11111111u);

    // Clockwise: Dest's top-left is the source's bottom-left; then back again.
    std::mt19937 rng(4);
    Surface src, turned, back;
    src.SetSize(131, 70);
    FillRandom(src, rng);
    turned.SetSize(70, 131);
    back.SetSize(131, 70);
    // The clockwise turn maps destination (x, y) to source (y, 69 - x), where 69 is the source
    // height minus one.
    ASSERT_TRUE(src.RotateRightTo(turned));
    for (int y = 0; y < 131; ++y)
        for (int x = 0; x < 70; ++x) ASSERT_EQ(turned.GetPixel(x, y), src.GetPixel(y, 69 - x));
    ASSERT_TRUE(turned.RotateLeftTo(back));
    ExpectSamePixels(back, src, "right then left");

    // A Dest of the wrong size is left alone.
    Surface wrong;
    // Same size as the source rather than swapped: both turns refuse it and write nothing.
    wrong.SetSize(131, 70);
    wrong.Fill(0x12345678);
    EXPECT_FALSE(src.RotateRightTo(wrong));
    EXPECT_FALSE(src.RotateLeftTo(wrong));
    for (uint32_t v : PixelsOf(wrong)) ASSERT_EQ(v, 0x12345678u);
}

// ---------------------------------------------------------------------------------
// View rendering

TEST(SurfaceView, SmallPaperInTheMiddleOfTheDesk) {
    // Each paper pixel encodes its own position as y × 16 + x, so a misplaced read shows.
    Surface paper, view;
    paper.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            paper.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y * 16 + x));
    view.SetSize(10, 8);
    // hw 5, hh 4: Dest (x, y) shows paper (x - 5 + 2, y - 4 + 1).
    paper.DrawTransformedTo(view, 2, 1, 0, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const int px = x - 3, py = y - 3;
            const bool on = px >= 0 && px < 4 && py >= 0 && py < 3;
            EXPECT_EQ(view.GetPixel(x, y), on ? paper.GetPixel(px, py) : kDesk) << x << "," << y;
        }

    // Angle 0 and Scale 1 centred on the paper copies it one to one.
    std::mt19937 rng(5);
    Surface src, copy;
    src.SetSize(64, 48);
    FillRandom(src, rng);
    copy.SetSize(64, 48);
    // Centring on (32, 24) in a 64 × 48 view makes column 0 read source column 0, so the view is
    // an exact copy.
    src.DrawTransformedTo(copy, 32, 24, 0, 1);
    ExpectSamePixels(copy, src, "one to one");
}

TEST(SurfaceView, MatchesTheMappingAsWritten) {
    // The views are 1..90 × 1..70 destinations. Every third uses angle 0, some use tiny angles,
    // and the rest use any angle up to ±7 radians. Every fifth uses scale 1.
    std::mt19937 rng(6);
    Surface src;
    src.SetSize(53, 41);
    FillRandom(src, rng);
    for (int i = 0; i < 300; ++i) {
        Surface a, b;
        const int32_t w = 1 + static_cast<int32_t>(rng() % 90),
                      h = 1 + static_cast<int32_t>(rng() % 70);
        a.SetSize(w, h);
        b.SetSize(w, h);
        a.Fill(0x5A5A5A5A);
        b.Fill(0x5A5A5A5A);
        // Angles so small that a row does not step rows of the source, but its start
        // still moves from row to row, as well as none and any.
        const float angle = i % 3 == 0   ? 0.0f
                            : i % 7 == 1 ? RandomFloat(rng, -1e-4f, 1e-4f)
                                         : RandomFloat(rng, -7, 7);
        const float scale = i % 5 == 0 ? 1.0f : RandomFloat(rng, 0.05f, 6);
        const float cx = RandomFloat(rng, -60, 110), cy = RandomFloat(rng, -60, 100);
        if (i % 2 == 0) {
            // Drawing into itself is refused: a keeps its 0x5A fill, so the full frame drawn next
            // is compared from the same start as b.
            a.DrawTransformedTo(src, 0, 0, 0, 1);  // into itself: refused, nothing happens
            a.DrawTransformedTo(a, cx, cy, angle, scale);
            src.DrawTransformedTo(a, cx, cy, angle, scale);
            RefView(src, b, cx, cy, 0, 0, w, h, angle, scale);
        } else {
            // Rectangle origins run from -30 to 89 and sizes from -5 to 94. Empty, negative and
            // overhanging rectangles are all covered.
            const int32_t x0 = static_cast<int32_t>(rng() % 120) - 30,
                          y0 = static_cast<int32_t>(rng() % 100) - 30;
            const int32_t rw = static_cast<int32_t>(rng() % 100) - 5,
                          rh = static_cast<int32_t>(rng() % 80) - 5;
            src.DrawTransformedRectTo(a, cx, cy, x0, y0, rw, rh, angle, scale);
            RefView(src, b, cx, cy, x0, y0, rw, rh, angle, scale);
        }
        ExpectSamePixels(a, b, "view");
        if (HasFatalFailure()) return;
    }
}

// Every zoom and angle is checked against six rectangles, including one starting left of the
// destination and a single pixel.
TEST(SurfaceView, RectanglePaintsWhatTheFullFrameShowsThere) {
    // A partial repaint must leave no seam: every pixel of a rectangle is the full
    // frame's pixel, at every zoom step and angle, wherever the rectangle starts.
    std::mt19937 rng(12);
    Surface src;
    src.SetSize(301, 233);
    FillRandom(src, rng);
    const float zooms[] = {0.25f, 0.5f, 1, 1.5f, 2, 3, 4, 6, 8};
    const float angles[] = {0, 0.3f, -0.7f, 1.5707964f, 2.9f, -3.1f, 1e-3f};
    struct Rect {
        int32_t x, y, w, h;
    };
    const Rect rects[] = {{0, 0, 17, 9},    {37, 21, 64, 40},   {151, 3, 13, 97},
                          {-5, 60, 30, 30}, {199, 140, 40, 40}, {1, 1, 1, 1}};
    Surface full, part;
    full.SetSize(220, 160);
    part.SetSize(220, 160);
    for (float zoom : zooms)
        for (float angle : angles) {
            // scale is source pixels per destination pixel, the inverse of zoom.
            const float scale = 1 / zoom;
            src.DrawTransformedTo(full, 140.6f, 101.3f, angle, scale);
            for (const Rect& r : rects) {
                // The marker fill shows any pixel written outside the rectangle.
                part.Fill(0x5A5A5A5A);
                src.DrawTransformedRectTo(part, 140.6f, 101.3f, r.x, r.y, r.w, r.h, angle, scale);
                for (int32_t y = 0; y < part.Height(); ++y)
                    for (int32_t x = 0; x < part.Width(); ++x) {
                        const bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                        ASSERT_EQ(part.GetPixel(x, y), in ? full.GetPixel(x, y) : 0x5A5A5A5Au)
                            << "zoom " << zoom << " angle " << angle << " rect " << r.x << ","
                            << r.y << " at " << x << "," << y;
                    }
            }
        }
}

// The same 800 × 600 pair is reused for both angles. Each angle redraws every pixel of both, so
// nothing carries over.
TEST(SurfaceView, LargeRotatedViewsDrawnInBandsMatchTheMapping) {
    // Large enough to be split into bands of rows on several cores.
    std::mt19937 rng(13);
    Surface src;
    src.SetSize(700, 520);
    FillRandom(src, rng);
    Surface a, b;
    a.SetSize(800, 600);
    b.SetSize(800, 600);
    for (const float angle : {0.3f, -2.2f}) {
        src.DrawTransformedTo(a, 351.7f, 240.2f, angle, 0.8f);
        RefView(src, b, 351.7f, 240.2f, 0, 0, 800, 600, angle, 0.8f);
        ExpectSamePixels(a, b, "banded view");
    }
}

// At scale 8 each column steps 8 × 65536 = 2^19 in 16.16, so 8192 columns make 2^32. With centre x
// 40000 and hw 5000, column 0 reads source x 0, and column 1 already reads x 8, past the 3-wide
// paper.
TEST(SurfaceView, FarColumnsDoNotWrapBackOntoThePaper) {
    // At Scale 8 a 32-bit position passes 2^32 after 8192 columns and would land on
    // the paper again; the paper is only at the first column.
    Surface paper, view;
    paper.SetSize(3, 1);
    paper.Fill(0xFFFFFFFF);
    ASSERT_TRUE(view.SetSize(10000, 1));
    paper.DrawTransformedTo(view, 5000.0f * 8, 0, 0, 8);
    for (int x = 0; x < 10000; ++x)
        ASSERT_EQ(view.GetPixel(x, 0), x == 0 ? 0xFFFFFFFFu : kDesk) << x;
    // Absurd values give the desk.
    paper.DrawTransformedTo(view, 1e30f, NAN, INFINITY, 1e20f);
    for (int x = 0; x < 10000; ++x) ASSERT_EQ(view.GetPixel(x, 0), kDesk) << x;
}

// ---------------------------------------------------------------------------------
// Dabs

TEST(SurfaceDab, EdgesAndDegenerateRadii) {
    Surface s;
    s.SetSize(24, 24);
    // Arguments are colour, soft flag, centre x, centre y, radius, opacity. The colour's zero
    // alpha byte is forced opaque, so the centre reads 0xFF123456.
    s.DrawDab(0x00123456, false, 10, 10, 5, 1.0f);
    EXPECT_EQ(s.GetPixel(10, 10), 0xFF123456u);  // interior, full opacity: exact colour
    // Row 3 lies above the box, which starts at row trunc(10 - 5) = 5.
    EXPECT_EQ(s.GetPixel(10, 3), 0xFF000000u);   // beyond the radius
    // (13, 13) has one corner inside and 13 of its 16 quarter points: 255 * 13 / 16.
    const uint32_t c =
        LerpStep(0, 0x12, 207) << 16 | LerpStep(0, 0x34, 207) << 8 | LerpStep(0, 0x56, 207);
    EXPECT_EQ(s.GetPixel(13, 13), 0xFF000000u | c);

    Surface r0;
    r0.SetSize(8, 8);
    // Radius 0 makes R2 zero, so every corner counts as outside and even the single boxed pixel
    // (4, 4) is skipped.
    r0.DrawDab(0x00FFFFFF, true, 4, 4, 0, 1);
    for (uint32_t v : PixelsOf(r0)) EXPECT_EQ(v, 0xFF000000u);

    // Below radius 3 Soft is ignored.
    Surface soft, hard;
    soft.SetSize(8, 8);
    hard.SetSize(8, 8);
    // Radius 2 is below 3, so the soft flag has no effect and both dabs must match.
    soft.DrawDab(0x00FFFFFF, true, 4.3f, 3.7f, 2, 0.8f);
    hard.DrawDab(0x00FFFFFF, false, 4.3f, 3.7f, 2, 0.8f);
    ExpectSamePixels(soft, hard, "radius 2");

    // Far or invalid values draw nothing and return at once.
    s.DrawDab(0x00FFFFFF, true, 1e12f, 5, 1e12f, 1);
    s.DrawDab(0x00FFFFFF, true, NAN, 5, 3, 1);
    s.DrawDab(0x00FFFFFF, true, 5, 5, NAN, 1);
}

TEST(SurfaceDab, MatchesTheRulesAsWritten) {
    // The dab centres range from -10 to 50, so many dabs are clipped. Radii run from 0 to 20, both
    // below and above the soft limit of 3.
    std::mt19937 rng(8);
    for (int i = 0; i < 300; ++i) {
        Surface a, b;
        a.SetSize(40, 32);
        b.SetSize(40, 32);
        FillRandom(a, rng);
        a.CopyTo(b, 0, 0);
        const float x = RandomFloat(rng, -10, 50), y = RandomFloat(rng, -10, 42);
        const float radius = RandomFloat(rng, 0, 20), opacity = RandomFloat(rng, 0, 1);
        const bool soft = i % 2 == 0;
        const uint32_t color = static_cast<uint32_t>(rng());
        a.DrawDab(color, soft, x, y, radius, opacity);
        RefDab(b, color, soft, x, y, radius, opacity);
        ExpectSamePixels(a, b, "dab");
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------------------------
// The same pixels in every build: resampling and turns change canvas content that
// peers replay, and the view maps with the bundled sin and cos. The hashes were taken
// from the native build; the Windows build must give the same.

uint64_t Fnv(const Surface& s) {
    // 64-bit FNV-1a over each pixel's four bytes, low byte first, in PixelsOf order.
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : PixelsOf(s))
        for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    return h;
}

TEST(SurfaceDeterminism, SamePixelsInEveryBuild) {
    // A fixed seed gives every build the same source, so differences come only from the kernels.
    std::mt19937 rng(11);
    Surface src;
    src.SetSize(211, 157);
    FillRandom(src, rng);

    Surface resampled, shrunk, turned, view, drawn;
    resampled.SetSize(97, 301);
    src.ResampleTo(resampled);
    shrunk.SetSize(47, 46);
    src.ShrinkTo(shrunk);
    turned.SetSize(157, 211);
    src.RotateLeftTo(turned);
    view.SetSize(160, 120);
    src.DrawTransformedTo(view, 100.3f, 70.8f, 0.3f, 1.37f);
    drawn.SetSize(64, 64);
    // drawn starts opaque black and takes an anti-aliased line, an anti-aliased fading line and a
    // soft dab, so all three drawing kernels feed one hash.
    drawn.Fill(0xFF000000);
    drawn.DrawLine(0x00FF8040, true, 1.3f, 60.2f, 62.7f, 3.9f);
    drawn.DrawFadingLine(0x0040FF80, true, 60.1f, 61.5f, 0.1f, 2.2f, 10.7f, 0.9f);
    drawn.DrawDab(0x00123456, true, 31.3f, 30.6f, 11.7f, 0.7f);

    const Surface* pictures[] = {&resampled, &shrunk, &turned, &view, &drawn};
    const char* names[] = {"surface_resampled", "surface_shrunk", "surface_turned", "surface_view",
                           "surface_drawn"};
    // Each hash belongs to the picture at the same index in pictures and names.
    const uint64_t want[] = {12769867152702529302ull, 6741686004305517841ull,
                             7890557299758975631ull, 1479533765713545771ull,
                             10344043326488729940ull};
    for (size_t i = 0; i < 5; ++i) {
        // Each picture goes to testing_golden::Record as a named plane with its width. On a
        // mismatch, FirstDifference adds its report to the failure message.
        const std::vector<testing_golden::Plane> plane = {
            {names[i], PixelsOf(*pictures[i]), pictures[i]->Width()}};
        testing_golden::Record(plane);
        EXPECT_EQ(Fnv(*pictures[i]), want[i]) << names[i] << testing_golden::FirstDifference(plane);
    }
}

}  // namespace
}  // namespace brisolan

// The vector forms of the rotated view's inner loop read exactly the pixels of the
// plain loop, at every step direction, on papers up to the widest row stride.
TEST(SurfaceView, RotatedRunFormsAgree) {
    using namespace brisolan::view_kernels;
    // The widths run up to 16384, the widest row stride in this test. That width uses only 4 rows
    // to keep the buffer small.
    std::mt19937 rng(7);
    for (int32_t width : {1, 7, 64, 1000, 16384}) {
        const int32_t height = width == 16384 ? 4 : std::min(width, 300);
        std::vector<uint32_t> paper(static_cast<size_t>(width) * height);
        for (auto& p : paper) p = rng();
        // The run gets the last stored row as its row 0 and a negative stride, so a rising y moves
        // toward the buffer's start.
        const uint32_t* top = paper.data() + static_cast<size_t>(height - 1) * width;
        for (int trial = 0; trial < 200; ++trial) {
            // A run that stays on the paper: pick both ends on it and step between them.
            const int64_t n = 1 + rng() % 300;
            // Both ends are 16.16 positions on the paper. The step is truncated toward zero, so
            // the n points from (x0, y0) never pass (x1, y1) and all stay on the paper.
            const uint64_t x0 = rng() % (uint64_t(width) << 16),
                           y0 = rng() % (uint64_t(height) << 16);
            const uint64_t x1 = rng() % (uint64_t(width) << 16),
                           y1 = rng() % (uint64_t(height) << 16);
            const int64_t ux = (int64_t(x1) - int64_t(x0)) / n,
                          uy = (int64_t(y1) - int64_t(y0)) / n;
            // The outputs start as 0, 1 and 2, so an entry a form fails to write shows up as a
            // difference.
            std::vector<uint32_t> want(n), sse(n, 1), avx(n, 2);
            const auto args = [&](auto run, std::vector<uint32_t>& out) {
                // Steps go in as uint32, so a negative step wraps as two's complement, as the
                // view's ddx and ddy do in RefView.
                run(top, -static_cast<intptr_t>(width), uint32_t(x0), uint32_t(y0), uint32_t(ux),
                    uint32_t(uy), out.data(), n);
            };
            args(RotatedRunScalar, want);
#if defined(__SSE2__)
            // The SSE2 form is checked only when the build targets SSE2, and the AVX2 form only
            // when the processor reports AVX2.
            args(RotatedRunSse2, sse);
            EXPECT_EQ(sse, want) << width << " " << trial;
            if (brisolan::composite::CpuHasAvx2()) {
                args(RotatedRunAvx2, avx);
                EXPECT_EQ(avx, want) << width << " " << trial;
            }
#endif
        }
    }
}
