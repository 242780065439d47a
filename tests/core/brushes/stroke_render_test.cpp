// Stroke rendering: the smoothed path, the pressure curve, stepping and spacing, the
// dabs of each kind and the watercolor's paint.
#include <gtest/gtest.h>

#include <limits>

#include "brushes/brush.h"
#include "layers/layer.h"
#include "pixels/blend.h"
#include "pixels/surface.h"
#include "tiles/tiled_image.h"

namespace brisolan {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A layer image, its working copy and a coverage mask of one size.
struct Canvas {
    TiledImage layer, work;
    TiledMask mask;
    explicit Canvas(int32_t w = 200, int32_t h = 100, uint32_t fill = 0x00FFFFFF) {
        for (TiledImage* b : {&layer, &work}) {
            b->SetFillColor(fill);
            b->SetSize(w, h);
        }
        mask.SetSize(w, h);
    }
};

void Prepare(Brush& b, BrushKind kind, float width) {
    b.SetKind(kind);
    b.SetWidth(width);
    b.SetGamma(1.0f);
}

uint32_t Rgb(uint8_t v) {
    return 0xFF000000u | uint32_t{v} << 16 | uint32_t{v} << 8 | v;
}

TEST(StrokeRender, SmoothedPathRunsOneBehindThePen) {
    Canvas c;
    Brush b;
    Prepare(b, bkPen, 4.0f);
    b.SetMinSize(100.0f);  // size 4 at every pressure, opacity 1
    b.BeginStroke(c.layer, lmMultiply, 10, 50, 0.8f);
    b.AddPoint(30, 50, 0.6f);
    // The first segment: from the first point at pressure 0 to the midpoint of the first
    // two points at half the second point's pressure.
    EXPECT_EQ(b.HistoryX(2), 10.0f);
    EXPECT_EQ(b.HistoryPressure(2), 0.0f);
    EXPECT_EQ(b.HistoryX(1), 20.0f);
    EXPECT_EQ(b.HistoryPressure(1), 0.3f);
    b.DrawLatestSegment(c.work, c.mask, c.layer);
    b.AddPoint(50, 50, 0.6f);
    EXPECT_EQ(b.HistoryX(1), 35.0f);  // the point at 30 is replaced by a midpoint
    b.DrawLatestSegment(c.work, c.mask, c.layer);

    // Dabs of radius 4 from x 10.5 to 35.5: the last raw point (50) is never reached.
    EXPECT_EQ(c.mask.GetChannelValue(5, 50), 0);
    EXPECT_GT(c.mask.GetChannelValue(6, 50), 0);
    EXPECT_GT(c.mask.GetChannelValue(39, 50), 0);
    EXPECT_EQ(c.mask.GetChannelValue(40, 50), 0);
    const EdgeRect r = b.GetStrokeRect();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 42);
    EXPECT_EQ(r.right, 42);
    EXPECT_EQ(r.bottom, 58);
}

TEST(StrokeRender, PressureCurve) {
    struct Case {
        float gamma, in, out;
    } cases[] = {
        {2.0f, 0.5f, 0.25f},
        {0.5f, 0.25f, 0.5f},
        {2.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f},
        {0.0f, 0.7f, 0.7f},    // Gamma 0 (a stored preset value) leaves
                               // pressures alone
        {1.0f, 3.0f, 1.0f},    // clamped into 0..1
        {0.5f, -0.25f, 0.0f},  // negative (damaged records) and NaN count as 0
        {2.0f, kNaN, 0.0f},
    };
    for (const Case& k : cases) {
        Brush b;
        b.gamma = k.gamma;
        EXPECT_EQ(b.CurvePressure(k.in), k.out) << "gamma " << k.gamma << " p " << k.in;
    }
}

TEST(StrokeRender, StepsAndSpacing) {
    struct Case {
        const char* name;
        BrushKind kind;
        float width, min;
        bool ifSize;
        float p0, p1;
        int32_t spacing;
        bool half;
        int64_t dabs;  // along a segment 10 pixels long: 11 steps, 22 half steps
    } cases[] = {
        {"pen 1.5 MinSize 75", bkPen, 1.5f, 75, true, 1, 1, 1, true, 22},
        {"pen sizes 0 and 20", bkPen, 20, 0, true, 0, 1, 1, true, 22},
        {"pen 40 fixed size", bkPen, 40, 75, false, 1, 1, 6, false, 2},
        {"pen 1.5 fixed size", bkPen, 1.5f, 75, false, 1, 1, 1, true, 22},
        {"watercolor 16", bkWatercolor, 16, 0, true, 1, 1, 2, false, 6},
        {"former blur 12", bkBlurFormer, 12, 0, false, 1, 1, 4, false, 3},
        {"eraser 2.5", bkEraser, 2.5f, 0, false, 1, 1, 1, true, 22},
        {"eraser 3", bkEraser, 3, 0, false, 1, 1, 1, false, 11},
        {"new blur 12", bkBlurNew, 12, 0, false, 1, 1, 4, false, 3},
    };
    for (const Case& k : cases) {
        Canvas c;
        Brush b;
        Prepare(b, k.kind, k.width);
        b.SetMinSize(k.min);
        b.SetPressureSize(k.ifSize);
        EXPECT_EQ(b.DabSpacing(k.p0, k.p1), k.spacing) << k.name;
        EXPECT_EQ(b.UsesHalfSteps(k.p0, k.p1), k.half) << k.name;
        b.BeginStroke(c.layer, lmMultiply, 10, 20, 0);
        b.DrawSegment(c.work, c.mask, 10, 20, k.p0, 20, 20, k.p1, c.layer);
        EXPECT_EQ(b.dabsDrawn, k.dabs) << k.name;
        EXPECT_EQ(b.sampleCount, k.half ? 22 : 11) << k.name;
    }
    // A spacing below 1 (a negative MinSize set directly) counts as 1.
    Brush b;
    Prepare(b, bkPen, 10);
    b.SetPressureSize(true);
    b.minSize = -200.0f;
    EXPECT_EQ(b.DabSpacing(0, 0), 1);
    static_assert(sizeof(b.sampleCount) == 8, "a crafted record can take 2^31 steps");
}

TEST(StrokeRender, ZeroLengthSegmentsAndTheRunningCounter) {
    Canvas c;
    Brush b;
    Prepare(b, bkBlurNew, 12);  // a dab every 4 steps
    b.BeginStroke(c.layer, lmMultiply, 50, 50, 0);
    b.DrawSegment(c.work, c.mask, 50, 50, 1, 50, 50, 1, c.layer);
    EXPECT_EQ(b.sampleCount, 1);
    EXPECT_EQ(b.dabsDrawn, 1);  // the first step of a stroke carries a dab
    for (int i = 0; i < 3; ++i) b.DrawSegment(c.work, c.mask, 50, 50, 1, 50, 50, 1, c.layer);
    EXPECT_EQ(b.dabsDrawn, 1);
    b.DrawSegment(c.work, c.mask, 50, 50, 1, 50, 50, 1, c.layer);
    EXPECT_EQ(b.dabsDrawn, 2);  // step 4
}

TEST(StrokeRender, TiesStepAlongYAndThinPensSpanAcrossTheWay) {
    // A pen of size 1 draws spans alone, across the direction of travel.
    Brush b;
    Prepare(b, bkPen, 1.0f);
    b.SetMinSize(100);
    {
        Canvas c;  // dx = dy: steps along y, so the spans are horizontal
        b.BeginStroke(c.layer, lmMultiply, 10, 10, 1);
        b.DrawSegment(c.work, c.mask, 10, 10, 1, 13, 13, 1, c.layer);
        EXPECT_EQ(c.mask.GetChannelValue(9, 10), 123);
        EXPECT_EQ(c.mask.GetChannelValue(10, 10), 255);
        EXPECT_EQ(c.mask.GetChannelValue(11, 10), 127);
        EXPECT_EQ(c.mask.GetChannelValue(10, 9), 0);
    }
    {
        Canvas c;  // dx > dy: steps along x, vertical spans
        b.BeginStroke(c.layer, lmMultiply, 10, 10, 1);
        b.DrawSegment(c.work, c.mask, 10, 10, 1, 13, 11, 1, c.layer);
        EXPECT_EQ(c.mask.GetChannelValue(10, 9), 123);
        EXPECT_EQ(c.mask.GetChannelValue(10, 10), 255);
    }
}

TEST(StrokeRender, DrawsNothingForTinyBlurStrangeKindsOrBrokenSegments) {
    Canvas c;
    Brush blur;
    Prepare(blur, bkBlurNew, 0.1f);  // below 0.2: no sample lies inside
    blur.BeginStroke(c.layer, lmMultiply, 20, 20, 0);
    blur.DrawSegment(c.work, c.mask, 20, 20, 1, 40, 30, 1, c.layer);
    EXPECT_EQ(c.mask.TileCount(), 0);

    Brush odd;
    Prepare(odd, bkPen, 10);
    odd.kind = static_cast<BrushKind>(7);
    odd.BeginStroke(c.layer, lmMultiply, 20, 20, 0);
    odd.DrawSegment(c.work, c.mask, 20, 20, 1, 40, 30, 1, c.layer);
    EXPECT_EQ(odd.sampleCount, 0);

    Brush pen;
    Prepare(pen, bkPen, 10);
    pen.BeginStroke(c.layer, lmMultiply, 20, 20, 0);
    pen.DrawSegment(c.work, c.mask, kNaN, 20, 1, 40, 30, 1, c.layer);
    pen.DrawSegment(c.work, c.mask, 20, 20, 1, 3.0e9f, 30, 1, c.layer);
    EXPECT_EQ(pen.sampleCount, 0);
    EXPECT_EQ(c.mask.TileCount(), 0);
    EXPECT_EQ(c.work.TileCount(), 0);
}

TEST(StrokeRender, StrokeRectangleCoversDabsLargerThanWidth) {
    // MinSize 200 (possible in a record) makes pen dabs twice Width at pressure 0.
    Canvas c;
    Brush b;
    Prepare(b, bkPen, 10);
    b.SetMinSize(200);
    b.SetPressureSize(true);
    b.BeginStroke(c.layer, lmMultiply, 60, 50, 0);
    b.DrawSegment(c.work, c.mask, 60, 50, 0, 70, 50, 0, c.layer);
    const EdgeRect r = b.GetStrokeRect();
    int32_t painted = 0;
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            if (c.mask.GetChannelValue(x, y) == 0) continue;
            ++painted;
            EXPECT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom) << x << "," << y;
        }
    EXPECT_GT(painted, 0);
    EXPECT_LT(r.left, 60 - 19);  // reaches beyond Width
}

TEST(StrokeRender, EraserPaintsTheLayersBackground) {
    for (uint8_t mode : {uint8_t{lmMultiply}, uint8_t{lmAdd}}) {
        const uint32_t back = LayerBackColor(mode);
        Canvas c(100, 100, back);
        c.work.FillRect(0, 0, 100, 100, 0xFF808080);
        Brush b;
        Prepare(b, bkEraser, 6);
        b.BeginStroke(c.layer, mode, 50, 50, 1);
        b.DrawSegment(c.work, c.mask, 50, 50, 1, 50, 50, 1, c.layer);
        EXPECT_EQ(c.work.GetPixel(50, 50), 0xFF000000u | back);  // hard, full opacity
        EXPECT_EQ(c.work.GetPixel(50, 60), 0xFF808080u);
    }
}

TEST(StrokeRender, WatercolorPickUp) {
    struct Case {
        const char* name;
        float effect;
        uint8_t mode;
        uint32_t fill;      // the layer's fill (background)
        bool blackCorner;   // pixel (0, 0) black
        uint32_t expected;  // MixCanvas (0, 0)
    } cases[] = {
        // At the corner the clamped 11 x 11 window counts pixel (0, 0) 36 times:
        // 255 * 85 / 121 = 179.
        {"corner, Effect 100", 100, lmMultiply, 0x00FFFFFF, true, Rgb(179)},
        // Effect 0: the brush colour alone (black).
        {"EFFECT 0", 0, lmMultiply, 0x00FFFFFF, false, 0xFF000000u},
        // Effect 65: the brush colour blended in at 255 - 165 = 90.
        {"EFFECT 65", 65, lmMultiply, 0x00FFFFFF, false, Rgb(LerpStep(255, 0, 90))},
        // Records allow Effect up to 255.99: the opacity stays 0, not -397.
        {"EFFECT 200", 200, lmMultiply, 0x00FFFFFF, false, Rgb(255)},
        // On an lmAlpha layer transparency shows as white: 0 + 255 * 255 shr 8.
        {"alpha layer", 100, lmAlpha, 0x00000000, false, Rgb(254)},
    };
    for (const Case& k : cases) {
        Canvas c(100, 100, k.fill);
        if (k.blackCorner) c.layer.SetPixel(0, 0, 0xFF000000);
        Brush b;
        Prepare(b, bkWatercolor, 16);
        b.SetEffect(k.effect);
        b.BeginStroke(c.layer, k.mode, k.blackCorner ? 0.0f : 50.0f, k.blackCorner ? 0.0f : 50.0f,
                      1);
        EXPECT_EQ(b.mixCanvas->GetPixel(0, 0), k.expected) << k.name;
        EXPECT_EQ(b.envColor[0], static_cast<float>(k.blackCorner ? 179 : (k.mode ? 254 : 255)))
            << k.name;
    }
}

TEST(StrokeRender, WatercolorDabColorAndOpacity) {
    struct Case {
        const char* name;
        float env, speed;
        uint32_t paint;  // MixCanvas (1, 0): the colour of the dab
    } cases[] = {
        // Speed 0: the brush colour (black) from the first dab on; EnvMix 0 adds nothing.
        {"SPEED 0, EnvMix 0", 0, 0, 0xFF000000u},
        // EnvMix 40 pulls it toward the surroundings (white) at 102.
        {"ENV 40", 40, 0, Rgb(LerpStep(0, 255, 102))},
        // EnvMix 200 from a record: opacity 255, not 510.
        {"ENV 200", 200, 0, Rgb(255)},
    };
    for (const Case& k : cases) {
        Canvas c(100, 100);
        c.work.FillRect(0, 0, 100, 100, Rgb(255));
        Brush b;
        Prepare(b, bkWatercolor, 6);
        b.SetEffect(65);
        b.SetEnvMix(k.env);
        b.SetSpeed(k.speed);
        b.BeginStroke(c.layer, lmMultiply, 50, 50, 1);
        b.DrawSegment(c.work, c.mask, 50, 50, 1, 50, 50, 1, c.layer);
        EXPECT_EQ(b.mixCanvas->GetPixel(1, 0), k.paint) << k.name;
        // Without PressureOpacity the opacity is Trunc(255 * 0.35f) = 89.
        const uint8_t v = LerpStep(255, k.paint & 0xFF, 89);
        EXPECT_EQ(c.work.GetPixel(50, 50), Rgb(v)) << k.name;
    }
}

TEST(StrokeRender, WatercolorTurnsIntoTheBrushColorAfterAbout240Pixels) {
    // Defaults: Speed 30, Width 16; Travel grows by about 4 per pixel at full pressure.
    for (const auto& [length, arrived] : {std::pair{100, false}, std::pair{300, true}}) {
        Canvas c(400, 100);
        Brush b;
        Prepare(b, bkWatercolor, 16);
        b.SetSpeed(30);
        b.SetEffect(100);  // the paint starts as the paper's white
        b.SetColor(0x0000FF);
        b.BeginStroke(c.layer, lmMultiply, 0, 50, 1);
        b.DrawSegment(c.work, c.mask, 0, 50, 1, static_cast<float>(length), 50, 1, c.layer);
        EXPECT_EQ(b.mixCanvas->GetPixel(1, 0) == 0xFF0000FFu, arrived) << length;
    }
}

TEST(StrokeRender, QuantizedAsTheRecordStoresIt) {
    float x = 12.7f, y = -3.2f, p = 0.50049f;
    Brush::QuantizePoint(x, y, p);
    EXPECT_EQ(x, 12.0f);
    EXPECT_EQ(y, -3.0f);
    EXPECT_EQ(p, 0.5f);
    // Replayed values (also scaled ones) come back unchanged.
    float rx = 40000.0f, ry = -7.0f, rp = -300 / 1024.0f;
    Brush::QuantizePoint(rx, ry, rp);
    EXPECT_EQ(rx, 40000.0f);
    EXPECT_EQ(ry, -7.0f);
    EXPECT_EQ(rp, -300 / 1024.0f);

    Brush b;
    Prepare(b, bkWatercolor, 16.3333f);
    b.SetGamma(0.3f);
    b.SetEnvMix(300.0f);  // clamped to 256 by the setter, stored as 65535 / 256
    b.SetChanged(false);
    b.QuantizeParameters();
    EXPECT_EQ(b.width, 4181 / 256.0f);
    EXPECT_EQ(b.gamma, 76 / 256.0f);
    EXPECT_EQ(b.envMix, 65535 / 256.0f);
    EXPECT_FALSE(b.changed);
}

}  // namespace
}  // namespace brisolan
