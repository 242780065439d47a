// Stroke rendering: the point history, the pressure curve, the walk along a segment
// and the dabs of the five brush kinds, with the watercolor's paint mixing.
//
// Pixels are data here: peers and playback redraw every stroke from its record, so
// each value below is computed the same way in every build. Values the brush keeps
// (positions, increments, pressure, Travel, EnvColor) are single precision; every
// expression is evaluated in double and rounded once when it is stored, and every
// float-to-int step goes through TruncToInt.
#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "brushes/brush.h"
#include "layers/layer.h"
#include "pixels/surface.h"
#include "tiles/tiled_image.h"

namespace brisolan {

namespace {

// Segments longer than this come only from damaged data (records hold 16-bit points,
// at most five times enlarged); walking them would take billions of steps.
constexpr double MaxSegmentLength = 4.0e6;

// NaN and negative values become 0, values above 1 become 1.
float ClampUnit(float p) {
    if (!(p > 0.0f)) return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

uint8_t ClampByte(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// 255 * (percent / 100), truncated and kept to a blend opacity (records allow percents
// up to 255.99, which would give opacities far outside 0..255).
uint8_t PercentOpacity(float percent) {
    return ClampByte(TruncToInt(static_cast<double>(percent) / 100.0 * 255.0));
}

uint32_t Opaque(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0x00FFFFFFu);
}

bool IsFinite(float v) {
    return std::isfinite(v);
}

// The state of one walk along a segment: the position on the major (a) and minor (b)
// axis and the pressure, each stepped in single precision.
struct SegmentWalk {
    bool alongX;  // the major axis is x
    float a, b, p;
};

void MixWatercolor(Brush& brush, const TiledImage& work, float cx, float cy, float s) {
    Surface& mix = *brush.mixCanvas;
    // How far the paint has turned into the brush colour.
    const float k = static_cast<float>(static_cast<double>(brush.speed) * brush.width * 2.0);
    double ratio = k == 0.0f ? 1.0 : static_cast<double>(brush.travel) / k;
    if (!(ratio > 0.0)) ratio = 0.0;
    if (ratio > 1.0) ratio = 1.0;
    mix.SetPixel(1, 0, Opaque(mix.GetPixel(0, 0)));
    mix.BlendPixel(1, 0, Opaque(brush.color), ClampByte(TruncToInt(255.0 * ratio)));

    // The colours around the dab, just outside its edge, read from the working copy.
    const double reach = static_cast<double>(s) + 1.0;
    const int32_t samples[4][2] = {
        {TruncToInt(static_cast<double>(cx)), TruncToInt(cy + reach)},
        {TruncToInt(static_cast<double>(cx)), TruncToInt(cy - reach)},
        {TruncToInt(cx + reach), TruncToInt(static_cast<double>(cy))},
        {TruncToInt(cx - reach), TruncToInt(static_cast<double>(cy))},
    };
    uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
    for (const auto& pt : samples) work.GetPixelChannels(pt[0], pt[1], true, sb, sg, sr, sa);
    const uint32_t around[3] = {sr >> 2, sg >> 2, sb >> 2};

    // The environment colour follows the surroundings by at most EnvMix / 10 per dab.
    const float step = static_cast<float>(static_cast<double>(brush.envMix) / 10.0);
    for (int c = 0; c < 3; ++c) {
        float& e = brush.envColor[c];
        const double a = around[c];
        if (std::fabs(a - e) < step)
            e = static_cast<float>(a);
        else if (a > e)
            e = static_cast<float>(static_cast<double>(e) + step);
        else
            e = static_cast<float>(static_cast<double>(e) - step);
    }
    const uint32_t env = static_cast<uint32_t>(ClampByte(TruncToInt(brush.envColor[0]))) << 16 |
                         static_cast<uint32_t>(ClampByte(TruncToInt(brush.envColor[1]))) << 8 |
                         ClampByte(TruncToInt(brush.envColor[2]));
    mix.BlendPixel(1, 0, Opaque(env), PercentOpacity(brush.envMix));
}

// One dab at the walk's current position.
void DrawDabAt(Brush& brush, TiledImage& work, TiledMask& mask, const TiledImage& layer,
               SegmentWalk& w) {
    w.p = ClampUnit(w.p);  // later steps go on from the clamped value
    const float p = w.p;
    const float x = w.alongX ? w.a : w.b;
    const float y = w.alongX ? w.b : w.a;
    const float cx = static_cast<float>(static_cast<double>(x) + 0.5);
    const float cy = static_cast<float>(static_cast<double>(y) + 0.5);
    float s = brush.width;

    switch (brush.kind) {
        case bkPen: {
            s = brush.SizeAtPressure(p);
            const float alpha = brush.pressureOpacity ? p : 1.0f;
            if (s > 1.0f) mask.DrawChannelDab(255, cx, cy, s, alpha, false);
            // Thin pens also get a span across the direction of travel. A size of 0 or
            // below spans nothing.
            if (s < 8.0f && s > 0.0f) {
                const float lo = static_cast<float>(static_cast<double>(w.alongX ? cy : cx) - s);
                const float hi = static_cast<float>(static_cast<double>(w.alongX ? cy : cx) + s);
                if (w.alongX)
                    mask.DrawChannelSpanV(TruncToInt(cx), 255, lo, hi, alpha);
                else
                    mask.DrawChannelSpanH(TruncToInt(cy), 255, lo, hi, alpha);
            }
            break;
        }
        case bkWatercolor: {
            if (brush.pressureSize) {
                const double third = static_cast<double>(brush.width) / 3.0;
                s = static_cast<float>(third * 2.0 * p + third);
            }
            const float alpha =
                brush.pressureOpacity ? static_cast<float>(0.35 * static_cast<double>(p)) : 0.35f;
            MixWatercolor(brush, work, cx, cy, s);
            work.DrawDab(brush.mixCanvas->GetPixel(1, 0) & 0x00FFFFFFu, brush.softEdge, cx, cy, s,
                         alpha);
            break;
        }
        case bkBlurFormer: {
            const int32_t k = TruncToInt(static_cast<double>(brush.width) * brush.effect / 100.0);
            work.DrawBlurDab(layer, k, cx, cy, s);
            break;
        }
        case bkEraser: {
            const float alpha = brush.pressureOpacity ? p : 1.0f;
            work.DrawDab(brush.eraseColor, brush.softEdge, cx, cy, s, alpha);
            break;
        }
        case bkBlurNew: {
            const uint8_t value = ClampByte(TruncToInt(32.0 * p));
            mask.DrawChannelDab(value, cx, cy, s, 1.0f, true);
            break;
        }
        default:
            return;
    }
    ++brush.dabsDrawn;
    brush.IncludeDab(cx, cy, s);
}

}  // namespace

float Brush::CurvePressure(float p) const {
    if (!(p > 0.0f)) return 0.0f;  // negative (only from damaged records) or NaN
    if (gamma == 0.0f) return p;
    return ClampUnit(static_cast<float>(BrPow(p, gamma)));
}

int32_t Brush::DabSpacing(float p0, float p1) const {
    auto every = [](double size, double div) { return TruncToInt(size / div) + 1; };
    int32_t n = 1;
    switch (kind) {
        case bkPen:
            n = std::min(every(SizeAtPressure(p0), 8.0), every(SizeAtPressure(p1), 8.0));
            break;
        case bkWatercolor:
            n = every(width, 12.0);
            break;
        case bkEraser:
            n = std::min(every(SizeAtPressure(p0), 4.0), every(SizeAtPressure(p1), 4.0));
            break;
        case bkBlurFormer:
        case bkBlurNew:
            n = every(width, 4.0);
            break;
        default:
            break;
    }
    return n < 1 ? 1 : n;  // below 1 only with a negative MinSize
}

bool Brush::UsesHalfSteps(float p0, float p1) const {
    if (kind == bkPen) {
        if (pressureSize) return SizeAtPressure(p0) < 2.0f || SizeAtPressure(p1) < 2.0f;
        return width < 2.0f;
    }
    return kind == bkEraser && width < 3.0f;
}

void Brush::QuantizePoint(float& x, float& y, float& pressure) {
    auto low16 = [](int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); };
    x = static_cast<float>(TruncToInt(x));
    y = static_cast<float>(TruncToInt(y));
    pressure = low16(TruncToInt(pressure * 1024.0f)) / 1024.0f;
}

void Brush::QuantizeParameters() {
    // Through the setters, as reading a brush block does (SetGamma turns a stored 0
    // into 0.01, SetWidth keeps 0.1..200), without raising Changed.
    const bool wasChanged = changed;
    auto q = [](float v) { return ClampInt(TruncToInt(v * 256.0f), 0, 65535) / 256.0f; };
    color &= 0x00FFFFFFu;
    SetMinSize(q(minSize));
    SetWidth(q(width));
    SetGamma(q(gamma));
    SetEffect(q(effect));
    SetEnvMix(q(envMix));
    SetSpeed(q(speed));
    changed = wasChanged;
}

void Brush::BeginStroke(const TiledImage& layer, uint8_t layerMode, float x, float y,
                        float pressure) {
    sampleCount = 0;
    travel = 0.0f;
    dabsDrawn = 0;
    strokeRegion.Reset();
    eraseColor = layer.FillColor() & 0x00FFFFFFu;
    for (int i = 0; i < 8; ++i) {
        histX[i] = x;
        histY[i] = y;
        histPressure[i] = 0.0f;
    }
    if (kind != bkWatercolor) return;

    // Pick up the paint under the start: the mean of the 11 x 11 pixels around it.
    // (Reads clamp into the image, so far-off starts need no more than a bound.)
    const int32_t px = std::clamp(TruncToInt(x), -(1 << 24), 1 << 24);
    const int32_t py = std::clamp(TruncToInt(y), -(1 << 24), 1 << 24);
    uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
    for (int32_t j = -5; j <= 5; ++j)
        for (int32_t i = -5; i <= 5; ++i)
            layer.GetPixelChannels(px + i, py + j, true, sb, sg, sr, sa);
    uint32_t rgb[3] = {sr / 121, sg / 121, sb / 121};
    const uint32_t alpha = sa / 121;
    if (layerMode == lmAlpha) {
        // Transparency shows as white.
        for (uint32_t& c : rgb) c = c + (((255 - c) * (255 - alpha)) >> 8);
    }
    for (int c = 0; c < 3; ++c) envColor[c] = static_cast<float>(rgb[c]);
    Surface& mix = *mixCanvas;
    mix.SetPixel(0, 0, 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    const int32_t kept = TruncToInt(static_cast<double>(effect) / 100.0 * 255.0);
    mix.BlendPixel(0, 0, Opaque(color), ClampByte(255 - kept));
}

void Brush::AddPoint(float x, float y, float pressure) {
    for (int i = 7; i >= 1; --i) {
        histX[i] = histX[i - 1];
        histY[i] = histY[i - 1];
        histPressure[i] = histPressure[i - 1];
    }
    histX[0] = x;
    histY[0] = y;
    histPressure[0] = pressure;
    histX[1] = (histX[0] + histX[2]) / 2.0f;
    histY[1] = (histY[0] + histY[2]) / 2.0f;
    histPressure[1] = (histPressure[0] + histPressure[2]) / 2.0f;
}

void Brush::DrawLatestSegment(TiledImage& work, TiledMask& mask, const TiledImage& layer) {
    DrawSegment(work, mask, histX[2], histY[2], CurvePressure(histPressure[2]), histX[1], histY[1],
                CurvePressure(histPressure[1]), layer);
}

void Brush::DrawSegment(TiledImage& work, TiledMask& mask, float x0, float y0, float p0, float x1,
                        float y1, float p1, const TiledImage& layer) {
    if (GetKind() < 0) return;
    if (!IsFinite(x0) || !IsFinite(y0) || !IsFinite(x1) || !IsFinite(y1)) return;
    if (!IsFinite(p0)) p0 = 0.0f;
    if (!IsFinite(p1)) p1 = 0.0f;

    segmentRegion.Reset();
    IncludeStrokeBounds(x0, y0, width);
    IncludeStrokeBounds(x1, y1, width);

    const float dx = static_cast<float>(std::fabs(static_cast<double>(x1) - x0));
    const float dy = static_cast<float>(std::fabs(static_cast<double>(y1) - y0));
    if (dx > MaxSegmentLength || dy > MaxSegmentLength) return;
    const int64_t n = DabSpacing(p0, p1);

    // A tie, and a segment of no length, step along y.
    SegmentWalk w{};
    w.alongX = dx > dy;
    const float a0 = w.alongX ? x0 : y0, b0 = w.alongX ? y0 : x0;
    const float a1 = w.alongX ? x1 : y1, b1 = w.alongX ? y1 : x1;
    const float d = w.alongX ? dx : dy;

    float da = a1 >= a0 ? 1.0f : -1.0f;
    float db = 0.0f;
    if (a1 != a0) {
        db = static_cast<float>((static_cast<double>(b1) - b0) / (static_cast<double>(a1) - a0));
        if (a1 < a0) db = -db;  // b moves toward b1
    }
    float dp = d == 0.0f ? 0.0f : static_cast<float>((static_cast<double>(p1) - p0) / d);
    const int64_t wholeSteps = int64_t{TruncToInt(d)} + 1;
    int64_t steps = wholeSteps;
    if (UsesHalfSteps(p0, p1)) {
        steps *= 2;
        da /= 2.0f;
        db /= 2.0f;
        dp /= 2.0f;
    }
    const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const double travelPerPressure = length / static_cast<double>(wholeSteps) * 4.0;

    w.a = a0;
    w.b = b0;
    w.p = p0;
    for (int64_t i = 0; i < steps; ++i) {
        if (sampleCount % n == 0) DrawDabAt(*this, work, mask, layer, w);
        w.b += db;
        w.p += dp;
        w.a += da;
        ++sampleCount;
        travel = static_cast<float>(static_cast<double>(travel) + travelPerPressure * w.p);
    }
}

}  // namespace brisolan
