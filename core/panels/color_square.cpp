/*
 * Computes the colour picker's pictures and its reverse lookup. HueAt interpolates a hue angle
 * between anchor rows, and HueColor turns that angle into a fully saturated RGB value; the hue bar
 * and both blend squares are built from those colours. BuildColorSquare blends through the
 * surface's BlendPixel, while BuildCoarseSquare repeats the same steps with Lerp on a 16 x 16
 * grid. MatchColor chains them: the coarse squares of all 128 rows choose a row, then that row's
 * full square is scanned point by point. No state survives between calls; every square is rebuilt
 * from its hue.
 */
#include "panels/color_square.h"

#include <cmath>
#include <iterator>

#include "base/numeric.h"

namespace brisolan {

namespace {

// Hues (degrees) at the rows the ramp passes exactly; in between it runs linearly.
// The rows' colours: 0 0xFF0000, 32 0x7300FF, 64 0x00FFF2, 96 0x77FF00, 127 0xFF0E00.
struct HueAnchor {
    int32_t row;
    double hue;
};
// Rows must ascend, because HueAt walks the pairs in order and stops at the first anchor whose row
// is not below the requested one. Row 0's 360 wraps to 0 in HueColor.
const HueAnchor kAnchors[] = {
    {0, 360.0},
    {32, 240.0 + 115.0 * 60.0 / 255.0},
    {64, 120.0 + 242.0 * 60.0 / 255.0},
    {96, 120.0 - 119.0 * 60.0 / 255.0},
    {127, 14.0 * 60.0 / 255.0},
};

uint32_t Channel(double v) {
    return static_cast<uint32_t>(RoundToInt(v * 255.0));
}

// Full saturation and brightness.
uint32_t HueColor(double hue) {
    // A hue of 360 (row 0) becomes 0, which keeps the sector index in 0..5. Example: hue 45 gives
    // sector 0.75, case 0, r = 1 and g = 0.75, so Channel yields 255 and 191 and the result is
    // 0xFFBF00.
    if (hue >= 360.0) hue -= 360.0;
    const double sector = hue / 60.0;
    const int32_t i = static_cast<int32_t>(sector);
    const double f = sector - i;
    double r = 0, g = 0, b = 0;
    switch (i) {
        case 0:
            r = 1;
            g = f;
            break;
        case 1:
            r = 1 - f;
            g = 1;
            break;
        case 2:
            g = 1;
            b = f;
            break;
        case 3:
            g = 1 - f;
            b = 1;
            break;
        case 4:
            r = f;
            b = 1;
            break;
        default:
            r = 1;
            b = 1 - f;
            break;
    }
    return Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

// The blend kernel's lerp step of one channel: o moves toward v with weight a (a < 255).
uint32_t LerpChannel(uint32_t o, uint32_t v, int32_t a) {
    // Both channels are halved before subtracting, so k lies in -127..127 and the step is
    // truncated toward zero. Example: o 255, v 0 and a 128 give k = -127 and 2 * 128 * -127 / 255
    // = -127.49, truncated to -127, so the result is 128.
    const int32_t k = static_cast<int32_t>(v / 2) - static_cast<int32_t>(o / 2);
    return static_cast<uint32_t>(static_cast<int32_t>(o) + TruncToInt(2.0 * a * k / 255.0)) & 0xFF;
}

uint32_t Lerp(uint32_t o, uint32_t v, int32_t a) {
    // A weight of 255 or more returns v itself and skips the halving steps.
    if (a >= 255) return v;
    return LerpChannel(o >> 16 & 0xFF, v >> 16 & 0xFF, a) << 16 |
           LerpChannel(o >> 8 & 0xFF, v >> 8 & 0xFF, a) << 8 | LerpChannel(o & 0xFF, v & 0xFF, a);
}

float Distance(uint32_t c, float r, float g, float b) {
    const float dr = static_cast<float>(c >> 16 & 0xFF) - r;
    const float dg = static_cast<float>(c >> 8 & 0xFF) - g;
    const float db = static_cast<float>(c & 0xFF) - b;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

// Example: row 16 lies between the anchors at rows 0 (360) and 32 (about 267.06), so its hue is
// 360 + (267.06 - 360) * 16 / 32, about 313.5. Rows past 127 fall through to the last anchor.
uint32_t HueAt(int32_t row) {
    if (row <= 0) return HueColor(kAnchors[0].hue);
    for (size_t i = 1; i < std::size(kAnchors); ++i) {
        const HueAnchor& a = kAnchors[i - 1];
        const HueAnchor& b = kAnchors[i];
        if (row <= b.row)
            return HueColor(a.hue + (b.hue - a.hue) * (row - a.row) / (b.row - a.row));
    }
    return HueColor(kAnchors[std::size(kAnchors) - 1].hue);
}

void BuildHuePicture(Surface& picture) {
    picture.SetSize(20, kHueRows);
    for (int32_t y = 0; y < kHueRows; ++y) picture.FillRect(0, y, 20, 1, 0xFF000000u | HueAt(y));
}

void BuildColorSquare(Surface& square, uint32_t hue) {
    square.SetSize(kSquareSide, kSquareSide);
    square.Fill(0xFF000000u);
    square.FillRect(0, 0, kSquareSide, 1, 0xFFFFFFFFu);
    for (int32_t x = 0; x < kSquareSide; ++x)
        square.BlendPixel(x, 0, hue, static_cast<uint8_t>(2 * x));
    // The top row is read back only after the first loop has finished, so the two loops must stay
    // in this order.
    for (int32_t x = 0; x < kSquareSide; ++x) {
        const uint32_t top = square.GetPixel(x, 0);
        for (int32_t y = 1; y < kSquareSide; ++y)
            square.BlendPixel(x, y, top, static_cast<uint8_t>(255 - 2 * y));
    }
}

void BuildCoarseSquare(uint32_t hue, uint32_t out[16 * 16]) {
    for (int32_t x = 0; x < 16; ++x) {
        // The weights 16x and 255 - 16y equal the full square's 2x and 255 - 2y at the sampled
        // point (8x, 8y). Column 0's top is set to white directly.
        const uint32_t top = x == 0 ? 0xFFFFFF : Lerp(0xFFFFFF, hue, 16 * x);
        out[x] = top;
        for (int32_t y = 1; y < 16; ++y) out[y * 16 + x] = Lerp(0, top, 255 - 16 * y);
    }
}

uint32_t PickedColor(const Surface& square, int32_t x, int32_t y) {
    // The two left corners are answered with exact white and black instead of the square's pixels.
    // Everywhere else only the alpha byte is dropped.
    if (x == 0 && y == 0) return 0xFFFFFF;
    if (x == 0 && y == kSquareSide - 1) return 0x000000;
    return square.GetPixel(x, y) & 0xFFFFFF;
}

ColorMatch MatchColor(uint32_t color) {
    const float r = static_cast<float>(color >> 16 & 0xFF);
    const float g = static_cast<float>(color >> 8 & 0xFF);
    const float b = static_cast<float>(color & 0xFF);
    ColorMatch match;
    // Coarse: every hue row on its 16 x 16 square, Euclidean distance in single precision.
    float best = 9999999.0f;
    uint32_t coarse[16 * 16];
    for (int32_t row = 0; row < kHueRows; ++row) {
        BuildCoarseSquare(HueAt(row), coarse);
        for (int32_t x = 0; x < 16; ++x)
            for (int32_t y = 0; y < 16; ++y) {
                const float d = std::sqrt(Distance(coarse[y * 16 + x], r, g, b));
                if (best > d) {
                    best = d;
                    match.hueRow = row;
                }
            }
    }
    // Fine: the full square of that row, squared distance.
    Surface square;
    BuildColorSquare(square, HueAt(match.hueRow));
    // The fine pass restarts the minimum. Because x runs in the outer loop and y in the inner one,
    // ties keep the lower x, then the lower y.
    best = 9999999.0f;
    for (int32_t x = 0; x < kSquareSide; ++x)
        for (int32_t y = 0; y < kSquareSide; ++y) {
            const float d = Distance(square.GetPixel(x, y), r, g, b);
            if (best > d) {
                best = d;
                match.x = x;
                match.y = y;
            }
        }
    return match;
}

}  // namespace brisolan
