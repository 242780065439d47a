// The brush panel: hit tests, pointer-to-value mappings, value texts and a few pixels
// of the composed picture.
#include "panels/brush_panel.h"

#include <gtest/gtest.h>

#include "brushes/preset_store.h"

namespace brisolan {
namespace {

TEST(BrushPanel, ValueTextsUseThreeSignificantDigits) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{50, "50"},      {100, "100"},         {0.1, "0.1"},
                 {12.35, "12.3"}, {199.95, "200"},      {0.01, "0.01"},
                 {3.5, "3.5"},    {1234.5, "1.23e+03"}, {0, "0"}};
    for (auto c : cases) EXPECT_EQ(FormatPanelValue(c.v), c.text) << c.v;
}

TEST(BrushPanel, GammaFollowsTheGraph) {
    const struct {
        int x;
        float gamma;
    } cases[] = {{137, 0.0f}, {148, 0.5f}, {159, 1.0f}, {170, 3.5f}, {181, 6.0f}};
    for (auto c : cases) {
        float g = -1;
        ASSERT_TRUE(GammaFromCurveX(c.x, g)) << c.x;
        EXPECT_FLOAT_EQ(g, c.gamma) << c.x;
    }
    float g;
    EXPECT_FALSE(GammaFromCurveX(136, g));
    EXPECT_FALSE(GammaFromCurveX(337, g));
    EXPECT_TRUE(IsOnCurveGraph(181, 124));
    EXPECT_FALSE(IsOnCurveGraph(182, 100));
}

TEST(BrushPanel, BarGeometryAndMappings) {
    BrushPanel panel;
    const PanelBar& min = panel.Bar(pbMin);
    int p = -1;
    EXPECT_TRUE(min.TrackPosition(84, p));
    EXPECT_EQ(p, 40);
    EXPECT_FLOAT_EQ(BarValueAt(pbMin, p), 50.0f);
    // x 124 is the track's last column and the right arrow's first.
    EXPECT_TRUE(min.TrackPosition(124, p));
    EXPECT_EQ(p, 80);
    EXPECT_TRUE(min.IsOnIncrement(124, 105));
    EXPECT_FALSE(min.TrackPosition(43, p));
    EXPECT_TRUE(min.IsOnDecrement(34, 100));
    EXPECT_FALSE(min.IsOnDecrement(34, 113));
    // ENV and SPEED share row 62.
    EXPECT_TRUE(panel.Bar(pbEnv).Contains(130, 62));
    EXPECT_TRUE(panel.Bar(pbSpeed).Contains(130, 62));
    // Effect-like bars map 0..50 to 0..100; WIDTH goes through the brush's slider.
    EXPECT_FLOAT_EQ(BarValueAt(pbEffect, 25), 50.0f);
    EXPECT_FLOAT_EQ(BarValueAt(pbWidth, 80), 200.0f);
    Brush b;
    b.SetWidth(200);
    b.SetEffect(99);
    EXPECT_EQ(BarPositionOf(pbWidth, b), 80);
    EXPECT_EQ(BarPositionOf(pbEffect, b), 49);
    // Cells of the preset row are 24 pixels from x 35.
    EXPECT_EQ(PresetCellAt(35, 1), 0);
    EXPECT_EQ(PresetCellAt(154, 13), 4);
    EXPECT_EQ(PresetCellAt(155, 5), -1);
    EXPECT_EQ(PresetCellAt(40, 14), -1);
    EXPECT_EQ(KindOfTab(2, true), bkBlurFormer);
    EXPECT_EQ(KindOfTab(2, false), bkBlurNew);
    EXPECT_EQ(KindOfTab(4, false), -1);
    EXPECT_EQ(TabOfKind(bkBlurNew), 2);
}

TEST(BrushPanel, ComposeShowsTabBarsAndCurve) {
    BrushPanel panel;
    Surface out;
    Brush b;
    b.SetKind(bkWatercolor);
    b.SetWidth(10);
    b.SetGamma(1);
    b.SetEffect(100);
    panel.Compose(out, b, {});
    ASSERT_EQ(out.Width(), 200);
    ASSERT_EQ(out.Height(), 128);
    // The watercolour tab is bright, the pen tab darkened.
    const uint32_t lit = out.GetPixel(16, 48) & 0xFF;
    const uint32_t dark = out.GetPixel(121, 25) & 0xFF;
    EXPECT_GT(lit, dark);
    // The preview's disc is grey at its centre (no MIN disc on a watercolour).
    EXPECT_EQ(panel.SizePreview().GetPixel(40, 40) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(panel.SizePreview().GetPixel(2, 2) & 0xFFFFFF, 0xE0E0E0u);
    // The pressure curve is built once per exponent.
    panel.Compose(out, b, {});
    EXPECT_EQ(panel.curveBuilds, 1);
    b.SetGamma(2);
    panel.Compose(out, b, {});
    EXPECT_EQ(panel.curveBuilds, 2);
    // A huge preview (200 pixels at a large zoom) fills the preview.
    PanelState zoomed;
    zoomed.viewScale = 16;
    panel.Compose(out, b, zoomed);
    EXPECT_EQ(panel.SizePreview().GetPixel(0, 0) & 0xFFFFFF, 0x808080u);
}

TEST(BrushPanel, FadeShowsThePanelBeforeTheTabChange) {
    BrushPanel panel;
    Surface out;
    Brush b;
    b.SetKind(bkPen);
    panel.Compose(out, b, {});
    panel.KeepForFade(out);
    const uint32_t before = out.GetPixel(121, 25);
    b.SetKind(bkEraser);  // the pressure-size toggle is disabled now
    PanelState s;
    panel.Compose(out, b, s);
    const uint32_t after = out.GetPixel(121, 25);
    ASSERT_NE(before, after);
    s.fadeOpacity = 255;
    panel.Compose(out, b, s);
    EXPECT_EQ(out.GetPixel(121, 25), before);
}

}  // namespace
}  // namespace brisolan
