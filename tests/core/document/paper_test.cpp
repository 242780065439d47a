// The paper: caption, sizes, resize anchors, quarter turns, strokes with undo, live
// strokes against their replay, composition, window painting and the preview image.
#include "document/paper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "base/parallel.h"
#include "brushes/brush.h"
#include "golden_pixels.h"
#include "layers/layer_stack.h"
#include "paper_compare.h"
#include "pixels/surface.h"
#include "tiled_compare.h"

namespace brisolan {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// FNV-1a over every layer's pixels (image area, all four bytes) and its mode: what a
// peer or a replay must reproduce byte for byte.
uint64_t LayerHash(const Paper& paper) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    const LayerStack& layers = *paper.Layers();
    for (int32_t i = 0; i <= layers.LastIndex(); ++i) {
        const TiledImage& image = layers.GetLayer(i)->Image();
        mix(layers.GetLayer(i)->Mode());
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x) mix(image.GetPixel(x, y));
    }
    return h;
}

// A brush of a kind with the kind's preset defaults, on a layer.
void PrepareBrush(Brush& b, BrushKind kind, int32_t layer, uint32_t color) {
    b.SetKind(kind);
    b.SetLayerIndex(layer);
    b.SetColor(color);
    b.SetGamma(1);
    switch (kind) {
        case bkPen:
            b.SetMinSize(75), b.SetWidth(6), b.SetPressureSize(true), b.SetPressureOpacity(true);
            break;
        case bkWatercolor:
            b.SetWidth(16), b.SetEffect(65), b.SetEnvMix(40), b.SetSpeed(30),
                b.SetPressureSize(true), b.SetPressureOpacity(true);
            break;
        case bkBlurFormer:
            b.SetWidth(12), b.SetEffect(5);
            break;
        case bkEraser:
            b.SetWidth(12), b.SetPressureOpacity(true), b.SetSoftEdge(true);
            break;
        case bkBlurNew:
            b.SetWidth(12);
            break;
    }
}

struct Point {
    float x, y, p;
};

// A wavy stroke with a pressure ramp; fractional positions as a tablet gives them.
std::vector<Point> Wave(float x0, float y0, int32_t n) {
    std::vector<Point> pts;
    for (int32_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        pts.push_back({x0 + 3.37f * i, y0 + 17.0f * static_cast<float>(std::sin(i * 0.21)),
                       0.1f + 0.85f * t});
    }
    return pts;
}

// A stroke; each segment's recomposed rectangle is repainted in the window.
void Draw(Paper& paper, Brush& brush, const std::vector<Point>& pts, PaintTarget* w = nullptr) {
    paper.BeginStroke(brush, pts[0].x, pts[0].y, pts[0].p);
    for (size_t i = 1; i < pts.size(); ++i) {
        const PixelRect r = paper.ContinueStroke(brush, pts[i].x, pts[i].y, pts[i].p);
        paper.PaintRect(w, r.X, r.Y, r.W, r.H);
    }
    paper.EndStroke(brush);
}

// Two layers with some paint, then one stroke of every kind.
void PaintScene(Paper& paper, bool quantized) {
    ASSERT_TRUE(paper.NewPaper("NONAME", 240, 160));
    LayerStack& layers = *paper.Layers();
    layers.FillLayerRect(0, 20, 20, 150, 90, 0x3080C0);
    layers.FillLayerRect(0, 100, 60, 100, 80, 0xC04020);
    layers.AddLayer(lmMultiply);
    layers.FillLayerRect(1, 60, 10, 40, 140, 0x20A040);
    const BrushKind kinds[] = {bkPen, bkWatercolor, bkBlurFormer, bkEraser, bkBlurNew};
    for (int k = 0; k < 5; ++k) {
        Brush brush;
        PrepareBrush(brush, kinds[k], k % 2, 0x102030u * (k + 1));
        std::vector<Point> pts = Wave(8.6f + 3 * k, 25.4f + 27 * k, 60);
        if (quantized)
            for (Point& p : pts) Brush::QuantizePoint(p.x, p.y, p.p);
        Draw(paper, brush, pts);
    }
    Brush line;
    PrepareBrush(line, bkPen, 1, 0x800080);
    paper.DrawLine(line, 5, 150, 230, 5);
}

TEST(Paper, Caption) {
    struct Case {
        int32_t zoom;
        uint8_t net;
        const char* text;
    } cases[] = {
        {0, 0, "<OFFLINE>  \"NONAME\" 640*480 : 100%"},
        {-2, 0, "<OFFLINE>  \"NONAME\" 640*480 :  25%"},
        {-1, 0, "<OFFLINE>  \"NONAME\" 640*480 :  50%"},
        {1, 1, "<NETWORKING>  \"NONAME\" 640*480 : 150%"},
        {6, 1, "<NETWORKING>  \"NONAME\" 640*480 : 800%"},
    };
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("NONAME", 640, 480));
    for (const Case& c : cases) {
        paper.View().zoomIndex = c.zoom;
        EXPECT_EQ(paper.GetCaption(c.net == 1), c.text);
    }
    // A canvas that was never shared (the viewer's) shows the offline state.
    paper.View().zoomIndex = 5;
    EXPECT_EQ(paper.GetCaption(), "<OFFLINE>  \"NONAME\" 640*480 : 600%");
}

TEST(Paper, SizesOutsideTheGridAreRefusedAndChangeNothing) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 30, 20));
    paper.Layers()->FillLayerRect(0, 5, 5, 3, 3, 0x123456);
    const uint64_t before = LayerHash(paper);
    const int32_t bad[][2] = {{0, 10}, {10, 0}, {-1, 5}, {6400, 1}, {1, 6400}};
    for (const auto& s : bad) {
        EXPECT_FALSE(paper.NewPaper("b", s[0], s[1]));
        EXPECT_FALSE(paper.ResizePaper(s[0], s[1], raCenter));
        EXPECT_FALSE(paper.ResamplePaper(s[0], s[1]));
        EXPECT_FALSE(paper.ResizeComposite(s[0], s[1]));
    }
    EXPECT_EQ(paper.Name(), "a");
    EXPECT_EQ(paper.Width(), 30);
    EXPECT_EQ(paper.Composite().Width(), 30);
    EXPECT_EQ(LayerHash(paper), before);
    Paper wide;
    EXPECT_TRUE(wide.NewPaper("w", MaxPaperSide, 1));
    static_assert(std::is_same_v<decltype(paper.GetMemory()), int64_t>);
}

TEST(Paper, ResizeAnchors) {
    // A black 3 x 3 picture resized to 10 x 10.
    const int32_t expected[10][2] = {{0, 0}, {4, 0}, {7, 0}, {0, 4}, {4, 4},
                                     {7, 4}, {0, 7}, {4, 7}, {7, 7}, {0, 0}};
    for (int32_t anchor = 0; anchor < 10; ++anchor) {
        Paper paper;
        ASSERT_TRUE(paper.NewPaper("a", 3, 3));
        paper.Layers()->FillLayerRect(0, 0, 0, 3, 3, 0);
        ASSERT_TRUE(paper.ResizePaper(10, 10, anchor));
        EXPECT_EQ(paper.Width(), 10);
        EXPECT_EQ(paper.Layers()->Width(), 10);
        EXPECT_EQ(paper.Composite().Height(), 10);
        const TiledImage& image = paper.Layers()->GetLayer(0)->Image();
        const int32_t ox = expected[anchor][0], oy = expected[anchor][1];
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool inside = x >= ox && x < ox + 3 && y >= oy && y < oy + 3;
                EXPECT_EQ(image.GetPixel(x, y) & 0xFFFFFF, inside ? 0u : 0xFFFFFFu)
                    << "anchor " << anchor << " at " << x << "," << y;
            }
    }
    // Shrinking with anchor 8 keeps the bottom-right 50 x 50.
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 100, 100));
    paper.Layers()->FillLayerRect(0, 99, 99, 1, 1, 0xFF0000);
    paper.Layers()->FillLayerRect(0, 50, 50, 1, 1, 0x00FF00);
    paper.Layers()->FillLayerRect(0, 49, 49, 1, 1, 0x0000FF);
    ASSERT_TRUE(paper.ResizePaper(50, 50, raBottomRight));
    const TiledImage& image = paper.Layers()->GetLayer(0)->Image();
    EXPECT_EQ(image.GetPixel(49, 49), 0xFFFF0000u);
    EXPECT_EQ(image.GetPixel(0, 0), 0xFF00FF00u);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x) EXPECT_NE(image.GetPixel(x, y) & 0xFFFFFF, 0x0000FFu);
}

TEST(Paper, NewAreaShowsTheLayersBackground) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 20, 20));
    paper.Layers()->AddLayer(lmAdd);
    paper.Layers()->FillLayerRect(1, 0, 0, 20, 20, 0x808080);
    ASSERT_TRUE(paper.ResizePaper(40, 30, raTopLeft));
    EXPECT_EQ(paper.Layers()->GetLayer(0)->Image().GetPixel(30, 25) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(paper.Layers()->GetLayer(1)->Image().GetPixel(30, 25) & 0xFFFFFF, 0u);
    EXPECT_EQ(paper.Layers()->GetLayer(1)->Image().GetPixel(10, 10), 0xFF808080u);
    // The thumbnails follow the new proportions.
    EXPECT_EQ(paper.Layers()->GetLayer(1)->Thumbnail().Width(), 46);
    EXPECT_EQ(paper.Layers()->GetLayer(1)->Thumbnail().Height(), 35);
}

TEST(Paper, QuarterTurnsAndResampling) {
    for (bool clockwise : {true, false}) {
        Paper paper;
        ASSERT_TRUE(paper.NewPaper("a", 300, 200));
        paper.Layers()->FillLayerRect(0, 0, 0, 1, 1, 0);
        ASSERT_TRUE(paper.Rotate90(clockwise));
        EXPECT_EQ(paper.Width(), 200);
        EXPECT_EQ(paper.Height(), 300);
        EXPECT_EQ(paper.Composite().Width(), 200);
        const TiledImage& image = paper.Layers()->GetLayer(0)->Image();
        EXPECT_EQ(image.Width(), 200);
        // Clockwise the top-left pixel goes to the top-right corner, else bottom-left.
        const int32_t x = clockwise ? 199 : 0, y = clockwise ? 0 : 299;
        EXPECT_EQ(image.GetPixel(x, y), kBlack);
        EXPECT_EQ(image.GetPixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    }
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 10, 10));
    paper.Layers()->FillLayerRect(0, 0, 0, 10, 10, 0xFF2010);
    ASSERT_TRUE(paper.ResamplePaper(20, 5));
    const TiledImage& image = paper.Layers()->GetLayer(0)->Image();
    EXPECT_EQ(image.Width(), 20);
    EXPECT_EQ(image.GetPixel(0, 0), 0xFFFF2010u);
    EXPECT_EQ(image.GetPixel(19, 4), 0xFFFF2010u);
}

// A paper of five layers, one of each mode and a hidden one, with random sparse tiles
// (some beyond the image edge).
void RandomLayers(Paper& paper, int32_t w, int32_t h, uint32_t seed) {
    ASSERT_TRUE(paper.NewPaper("a", w, h));
    LayerStack& layers = *paper.Layers();
    for (const uint8_t mode : {lmAdd, lmSubtract, lmAlpha, lmMultiply})
        ASSERT_TRUE(layers.AddLayer(mode));
    layers.SetLayerVisible(4, 0);
    for (int32_t i = 0; i <= layers.LastIndex(); ++i) {
        TiledImage& image = layers.GetLayer(i)->Image();
        const uint32_t fill = image.FillColor();
        testing_blocks::RandomImage(image, w, h, seed + i);
        image.SetFillColor(fill);
    }
}

// What resizing, resampling and turning a layer gave before they worked tile by tile:
// the layer drawn onto a surface filled with its fill colour, the surface transformed
// and the new image made from it, then compacted. Ops 4 to 7, the filters of the visible
// layers, walked every row of the whole image before the compaction.
void FormerReshape(const TiledImage& from, int32_t op, int32_t W, int32_t H, int32_t ox, int32_t oy,
                   TiledImage& to) {
    if (op >= 4) {
        to.SetSize(W, H);
        from.CloneTo(to);
        if (op == 4) to.FlipVertical();
        if (op == 5) to.FlipHorizontal();
        if (op == 6) to.Negate();
        if (op == 7) {
            TiledImage turned;
            turned.SetSize(W, H);
            turned.SetFillColor(from.FillColor());
            from.Rotate180To(turned);
            turned.CloneTo(to);
        }
        to.Compact();
        return;
    }
    Surface old, reshaped;
    ASSERT_TRUE(old.SetSize(from.Width(), from.Height()));
    old.Fill(from.FillColor());
    from.DrawTo(old, 0, 0);
    to.SetSize(W, H);
    to.SetFillColor(from.FillColor());
    if (op == 0) {
        to.PutTTCRect(old, 0, 0, from.Width(), from.Height(), ox, oy);
    } else {
        ASSERT_TRUE(reshaped.SetSize(W, H));
        if (op == 1)
            old.ResampleTo(reshaped);
        else
            ASSERT_TRUE(op == 2 ? old.RotateRightTo(reshaped) : old.RotateLeftTo(reshaped));
        to.LoadFromTTC(reshaped);
    }
    to.Compact();
}

TEST(Paper, ReshapesOnWorkerThreadsEqualTheFormerPath) {
    // Each layer is reshaped on its own thread: the layers, thumbnails and composite
    // must equal those of one thread, and each layer what the former whole-surface path
    // gave (pixels beyond the edge and the set of tiles included).
    const int32_t w = 333, h = 200;
    struct Case {
        // op: 0 resize, 1 resample, 2 clockwise, 3 counter-clockwise, 4 flip, 5 mirror,
        // 6 negative, 7 half turn
        int32_t op, W, H, anchor;
    };
    const Case cases[] = {{0, 400, 129, 4}, {0, 100, 64, 8}, {1, 166, 100, 0}, {1, 500, 77, 0},
                          {2, h, w, 0},     {3, h, w, 0},    {4, w, h, 0},     {5, w, h, 0},
                          {6, w, h, 0},     {7, w, h, 0}};
    const int32_t before = WorkerThreads();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " to " << c.W << "x" << c.H);
        Paper one, many;
        RandomLayers(one, w, h, 7);
        RandomLayers(many, w, h, 7);
        int32_t ox, oy;
        ResizeAnchorOffset(c.W, c.H, w, h, c.anchor, ox, oy);
        std::vector<TiledImage> former(5);
        for (int32_t i = 0; i < 5; ++i) {
            const Layer& layer = *one.Layers()->GetLayer(i);
            // The filters leave hidden layers alone.
            const int32_t op = c.op >= 4 && !layer.Visible() ? 4 + 8 : c.op;
            ASSERT_NO_FATAL_FAILURE(FormerReshape(layer.Image(), op, c.W, c.H, ox, oy, former[i]));
        }
        const auto run = [&](Paper& paper) {
            LayerStack& s = *paper.Layers();
            switch (c.op) {
                case 0:
                    return paper.ResizePaper(c.W, c.H, c.anchor);
                case 1:
                    return paper.ResamplePaper(c.W, c.H);
                case 2:
                case 3:
                    return paper.Rotate90(c.op == 2);
                case 4:
                    return s.FlipVisibleVertical();
                case 5:
                    return s.MirrorVisible();
                case 6:
                    return s.NegativeVisible();
                default:
                    return s.RotateVisible180();
            }
        };
        SetWorkerThreads(1);
        const bool oneOk = run(one);
        SetWorkerThreads(4);
        const bool manyOk = run(many);
        SetWorkerThreads(before);
        ASSERT_TRUE(oneOk && manyOk);
        for (int32_t i = 0; i < 5; ++i) {
            const Layer& a = *one.Layers()->GetLayer(i);
            const Layer& b = *many.Layers()->GetLayer(i);
            EXPECT_EQ(testing_blocks::DiffImages(a.Image(), former[i]), "") << "layer " << i;
            EXPECT_EQ(testing_blocks::DiffImages(b.Image(), a.Image()), "") << "layer " << i;
            ASSERT_EQ(b.Thumbnail().Width(), a.Thumbnail().Width());
            // The thumbnails, summed as the tiles were made, are what drawing them from
            // the former path's result gives (the filters leave hidden layers alone).
            Surface want;
            ASSERT_TRUE(want.SetSize(a.Thumbnail().Width(), a.Thumbnail().Height()));
            if (c.op < 4 || a.Visible())
                former[i].RenderThumbnail(want);
            else
                a.Thumbnail().CopyTo(want, 0, 0);
            for (int32_t y = 0; y < a.Thumbnail().Height(); ++y)
                for (int32_t x = 0; x < a.Thumbnail().Width(); ++x) {
                    ASSERT_EQ(b.Thumbnail().GetPixel(x, y), a.Thumbnail().GetPixel(x, y));
                    ASSERT_EQ(a.Thumbnail().GetPixel(x, y), want.GetPixel(x, y)) << "layer " << i;
                }
        }
    }
    // Composition of a large area: a tile row per thread.
    Paper one, many;
    RandomLayers(one, 1100, 1000, 9);
    RandomLayers(many, 1100, 1000, 9);
    SetWorkerThreads(1);
    one.ComposeAll();
    SetWorkerThreads(4);
    many.ComposeAll();
    SetWorkerThreads(before);
    for (int32_t y = 0; y < 1000; ++y)
        ASSERT_EQ(std::memcmp(many.Composite().PixelRow(y), one.Composite().PixelRow(y), 1100 * 4),
                  0)
            << "row " << y;
}

TEST(Paper, StrokeThenUndoRestoresTheExactPixels) {
    const BrushKind kinds[] = {bkPen, bkWatercolor, bkBlurFormer, bkEraser, bkBlurNew};
    for (BrushKind kind : kinds) {
        Paper paper;
        ASSERT_TRUE(paper.NewPaper("a", 160, 120));
        LayerStack& layers = *paper.Layers();
        layers.FillLayerRect(0, 10, 10, 100, 60, 0x4070A0);
        layers.FillLayerRect(0, 60, 40, 90, 70, 0xE0C000);
        const uint64_t before = LayerHash(paper);
        Brush brush;
        PrepareBrush(brush, kind, 0, 0x202020);
        Draw(paper, brush, Wave(5, 50, 45));
        EXPECT_NE(LayerHash(paper), before) << int(kind);
        EXPECT_EQ(layers.GetLayer(0)->UndoCount(), 1);
        layers.Undo(0);
        EXPECT_EQ(LayerHash(paper), before) << int(kind);
        // The working copy is the layer again.
        const TiledImage* work = layers.GetWorkImage(0);
        ASSERT_NE(work, nullptr);
        for (int32_t y = 0; y < 120; y += 3)
            for (int32_t x = 0; x < 160; x += 3)
                ASSERT_EQ(work->GetPixel(x, y), layers.GetLayer(0)->Image().GetPixel(x, y));
    }
}

TEST(Paper, SameStrokesGiveTheSameLayersInEveryBuild) {
    Paper first, second;
    PaintScene(first, false);
    PaintScene(second, false);
    EXPECT_EQ(LayerHash(first), LayerHash(second));
    // The native and the Windows build must both arrive here.
    std::vector<testing_golden::Plane> planes;
    const LayerStack& layers = *first.Layers();
    for (int32_t i = 0; i <= layers.LastIndex(); ++i) {
        const TiledImage& image = layers.GetLayer(i)->Image();
        testing_golden::Plane plane{"strokes_layer" + std::to_string(i), {}, image.Width()};
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x)
                plane.values.push_back(image.GetPixel(x, y));
        planes.push_back(std::move(plane));
    }
    testing_golden::Record(planes);
    EXPECT_EQ(LayerHash(first), 0x41e9cd5b70af2a49ull)
        << std::hex << LayerHash(first) << testing_golden::FirstDifference(planes);
}

// Working copies are copied from their layer tile by tile as strokes reach them. The
// reference copies the whole layer at every switch, as a complete copy does: strokes of
// every kind moving between layers, with edits and undo steps between them, must give
// the same layers and the same composite either way.
TEST(Paper, WorkingCopiesTakenTileByTileEqualWholeCopies) {
    Paper lazy, whole;
    for (Paper* paper : {&lazy, &whole}) {
        ASSERT_TRUE(paper->NewPaper("NONAME", 330, 270));
        LayerStack& layers = *paper->Layers();
        layers.FillLayerRect(0, 20, 20, 250, 190, 0x3080C0);
        layers.AddLayer(lmAdd);
        layers.FillLayerRect(1, 100, 60, 200, 180, 0x402010);
        layers.AddLayer(lmMultiply);
        layers.FillLayerRect(2, 0, 130, 330, 70, 0xC0E0A0);
    }
    const BrushKind kinds[] = {bkPen, bkWatercolor, bkBlurFormer, bkEraser, bkBlurNew};
    for (int32_t step = 0; step < 15; ++step) {
        const int32_t layer = (step * 2) % 3;
        for (Paper* paper : {&lazy, &whole}) {
            LayerStack& layers = *paper->Layers();
            layers.SetCurrent(layer);
            if (paper == &whole) ASSERT_TRUE(layers.PrepareAllWork(layer));
            Brush brush;
            PrepareBrush(brush, kinds[step % 5], layer, 0x203040u * (step + 1));
            std::vector<Point> pts = Wave(5.0f + 13 * step, 30.0f + 15 * step, 70);
            for (Point& p : pts) Brush::QuantizePoint(p.x, p.y, p.p);
            Draw(*paper, brush, pts);
            if (step % 4 == 3) layers.Undo(layer);
            if (step % 5 == 4) layers.FillLayerRect(layer, 40 * step % 300, 50, 70, 90, 0x808000);
            if (step == 7) layers.OffsetLayer(layer, 70, -65);
        }
        ASSERT_EQ(LayerHash(lazy), LayerHash(whole)) << "step " << step;
        for (int32_t y = 0; y < 270; ++y)
            for (int32_t x = 0; x < 330; ++x)
                ASSERT_EQ(lazy.Composite().GetPixel(x, y), whole.Composite().GetPixel(x, y))
                    << "step " << step << " at " << x << ", " << y;
    }
    // Read through the stack, a working copy is complete and equals its layer.
    for (int32_t layer = 0; layer < 3; ++layer) {
        LayerStack& layers = *lazy.Layers();
        layers.SetCurrent(layer);
        EXPECT_GT(layers.Flow().PendingTiles(layer), 0);
        const TiledImage* work = layers.GetWorkImage(layer);
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(layers.Flow().PendingTiles(layer), 0);
        EXPECT_EQ(work->TileCount(), layers.GetLayerImage(layer)->TileCount());
        for (int32_t y = 0; y < 270; ++y)
            for (int32_t x = 0; x < 330; ++x)
                ASSERT_EQ(work->GetPixel(x, y), layers.GetLayerImage(layer)->GetPixel(x, y));
    }
}

TEST(Paper, LiveStrokesEqualTheirReplay) {
    // The live pen's points carry fractions; a replay gets them as the record stores
    // them. Both must give the same layers.
    Paper live, replay;
    PaintScene(live, false);
    PaintScene(replay, true);
    EXPECT_EQ(LayerHash(live), LayerHash(replay));
}

// On a shared canvas another member may change the mode of a layer while a stroke is
// open on it. The stroke keeps what it has painted, and it ends as if the changes had
// come after it: the same pixels (all four bytes), the same undo step, and the same
// working copy for the next stroke. The layer has whole black tiles (the modes with a
// black background keep them as no tile), one of them beyond the stroke, and paint
// across tile edges.
TEST(Paper, ModeChangesDuringAStrokeActAsIfAfterIt) {
    const std::vector<uint8_t> sequences[] = {
        {lmAdd},
        {lmAdd, lmMultiply},
        {lmSubtract, lmAlpha, lmAdd},
        {lmAlpha, lmMultiply, lmSubtract},
    };
    const BrushKind kinds[] = {bkPen, bkWatercolor, bkBlurFormer, bkEraser, bkBlurNew};
    for (const std::vector<uint8_t>& modes : sequences) {
        for (BrushKind kind : kinds) {
            SCOPED_TRACE("kind " + std::to_string(int(kind)) + ", first mode " +
                         std::to_string(modes[0]) + ", " + std::to_string(modes.size()) +
                         " changes");
            Paper during, after;
            for (Paper* paper : {&during, &after}) {
                ASSERT_TRUE(paper->NewPaper("NONAME", 200, 200));
                paper->SetSharing({true, 0});
                LayerStack& layers = *paper->Layers();
                layers.Flow().SetSlotCount(4);
                layers.FillLayerRect(0, 0, 64, 64, 64, 0x000000);
                layers.FillLayerRect(0, 128, 128, 64, 64, 0x000000);  // beyond the stroke
                layers.FillLayerRect(0, 50, 20, 100, 90, 0x3080C0);
                layers.AddLayer(lmMultiply);
            }
            Brush brush;
            PrepareBrush(brush, kind, 0, 0xC02040);
            std::vector<Point> pts = Wave(4.6f, 70.4f, 56);
            during.BeginStroke(brush, pts[0].x, pts[0].y, pts[0].p);
            for (size_t i = 1; i < pts.size(); ++i) {
                for (size_t k = 0; k < modes.size(); ++k)
                    if (i == 20 + 12 * k) ASSERT_TRUE(during.Layers()->SetLayerMode(0, modes[k]));
                during.ContinueStroke(brush, pts[i].x, pts[i].y, pts[i].p);
            }
            during.EndStroke(brush);
            Draw(after, brush, pts);
            for (uint8_t mode : modes) ASSERT_TRUE(after.Layers()->SetLayerMode(0, mode));
            ExpectSamePaper(during, after);
            // Undone on both, and a second stroke from the working copy each has now.
            during.Layers()->Undo(0);
            after.Layers()->Undo(0);
            ExpectSamePaper(during, after);
            Brush next;
            PrepareBrush(next, kind, 0, 0x20A060);
            Draw(during, next, Wave(30.2f, 20.7f, 40));
            Draw(after, next, Wave(30.2f, 20.7f, 40));
            ExpectSamePaper(during, after);
        }
    }
}

TEST(Paper, StrokesNeedAValidLayer) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 100, 100));
    const uint64_t before = LayerHash(paper);
    Brush brush;
    PrepareBrush(brush, bkPen, 3, 0);
    Draw(paper, brush, Wave(10, 50, 10));
    const PixelRect r = paper.EndStroke(brush);
    EXPECT_EQ(r, (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(LayerHash(paper), before);
    EXPECT_EQ(paper.Layers()->GetLayer(0)->UndoCount(), 0);
    EXPECT_FALSE(paper.Layers()->IsStrokeOpen());
}

TEST(Paper, StrokeOffThePaperStillStepsTheUndoRing) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 100, 100));
    Brush brush;
    PrepareBrush(brush, bkPen, 0, 0);
    Draw(paper, brush, Wave(500, 500, 10));
    EXPECT_EQ(paper.Layers()->GetLayer(0)->UndoCount(), 1);
    EXPECT_FALSE(paper.Layers()->IsStrokeOpen());
}

TEST(Paper, HiddenLayerChangesButTheCompositeDoesNot) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 120, 80));
    paper.Layers()->SetLayerVisible(0, 0);
    paper.ComposeAll();
    Brush brush;
    PrepareBrush(brush, bkPen, 0, 0);
    const uint64_t before = LayerHash(paper);
    MemoryPaintTarget window(200, 150);
    Draw(paper, brush, Wave(5, 40, 20), &window);
    EXPECT_NE(LayerHash(paper), before);
    paper.ComposeAll();
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 120; ++x) ASSERT_EQ(paper.Composite().GetPixel(x, y), 0xFFFFFFFFu);
}

TEST(Paper, CompositionByLayerMode) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 70, 70));
    LayerStack& layers = *paper.Layers();
    layers.SetPaperColor(0x808080);
    layers.FillLayerRect(0, 0, 0, 70, 10, 0x808080);  // multiply: 128 * 128 / 255 = 64
    layers.AddLayer(lmAdd);
    layers.FillLayerRect(1, 0, 10, 70, 10, 0x101010);
    layers.AddLayer(lmSubtract);
    layers.FillLayerRect(2, 0, 20, 70, 10, 0x101010);
    layers.AddLayer(lmAlpha);  // never composed
    layers.FillLayerRect(3, 0, 30, 70, 10, 0x000000);
    layers.AddLayer(lmMultiply);
    layers.FillLayerRect(4, 0, 40, 70, 10, 0x000000);
    layers.SetLayerVisible(4, 0);  // hidden
    paper.ComposeAll();
    const Surface& c = paper.Composite();
    EXPECT_EQ(c.GetPixel(65, 5), 0xFF404040u);
    EXPECT_EQ(c.GetPixel(65, 15), 0xFF909090u);
    EXPECT_EQ(c.GetPixel(65, 25), 0xFF707070u);
    EXPECT_EQ(c.GetPixel(65, 35), 0xFF808080u);
    EXPECT_EQ(c.GetPixel(65, 45), 0xFF808080u);
    // ComposeRect recomposes only its rectangle, clipped to the paper.
    layers.FillLayerRect(0, 0, 0, 70, 70, 0x000000);
    paper.ComposeRect(-5, 60, 10, 100);
    EXPECT_EQ(c.GetPixel(0, 65), kBlack);
    EXPECT_EQ(c.GetPixel(5, 65), 0xFF808080u);
    // The layer-move preview: layer 0 moved by (20, 0).
    paper.ComposeAllShifted(0, 20, 0);
    EXPECT_EQ(c.GetPixel(10, 5), 0xFF808080u);
    EXPECT_EQ(c.GetPixel(30, 5), kBlack);
}

TEST(Paper, ComposeStrokeRectClipsToThePaper) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 100, 50));
    Brush brush;
    PrepareBrush(brush, bkPen, 0, 0);
    paper.Composite().SetPixel(10, 5, 0xFFFF0000);
    EXPECT_EQ(paper.ComposeStrokeRect(brush, 0, 0, -1, 30), (PixelRect{}));
    EXPECT_EQ(paper.Composite().GetPixel(10, 5), 0xFFFF0000u);
    paper.Composite().SetPixel(25, 5, 0xFFFF0000);
    EXPECT_EQ(paper.ComposeStrokeRect(brush, -10, 0, 20, 30), (PixelRect{0, 0, 20, 30}));
    EXPECT_EQ(paper.Composite().GetPixel(10, 5), 0xFFFFFFFFu);
    EXPECT_EQ(paper.Composite().GetPixel(25, 5), 0xFFFF0000u);
}

// --- Window painting --------------------------------------------------------------------

TEST(PaperPaint, PartialRepaintRectangles) {
    struct Case {
        int32_t zoom;
        int32_t x, y, w, h;
        MemoryPaintTarget::Copy copy;
    } cases[] = {
        {0, 10, 10, 5, 5, {10, 10, 5, 5, 90, 50, 5, 5, false}},
        {1, 10, 10, 5, 5, {10, 10, 5, 5, 95, 55, 7, 7, true}},
        {2, 10, 10, 5, 5, {10, 10, 5, 5, 100, 60, 10, 10, true}},
        {6, 1, 2, 3, 4, {1, 2, 3, 4, 88, 56, 24, 32, true}},
        // Rectangles reaching beyond the paper are cut to it first.
        {0, -20, 90, 40, 40, {0, 90, 20, 10, 80, 130, 20, 10, false}},
    };
    for (const Case& c : cases) {
        Paper paper;
        ASSERT_TRUE(paper.NewPaper("a", 100, 100));
        paper.View().zoomIndex = c.zoom;
        paper.View().SetOrigin(80, 40);
        MemoryPaintTarget window(1000, 1000);
        paper.PaintRect(&window, c.x, c.y, c.w, c.h);
        ASSERT_EQ(window.copies.size(), 1u) << c.zoom;
        const auto& k = window.copies[0];
        EXPECT_EQ(
            (std::vector<int32_t>{k.srcX, k.srcY, k.srcW, k.srcH, k.dstX, k.dstY, k.dstW, k.dstH,
                                  k.stretched}),
            (std::vector<int32_t>{c.copy.srcX, c.copy.srcY, c.copy.srcW, c.copy.srcH, c.copy.dstX,
                                  c.copy.dstY, c.copy.dstW, c.copy.dstH, c.copy.stretched}))
            << "zoom " << c.zoom;
    }
    // At 25 % a 10 x 4 rectangle needs a square of side 2 * (Trunc(0.25 * 10 * 0.707) + 1).
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("a", 100, 100));
    paper.View().zoomIndex = -2;
    paper.View().SetOrigin(80, 40);
    MemoryPaintTarget window(300, 200);
    paper.PaintRect(&window, 10, 10, 10, 4);
    ASSERT_EQ(window.copies.size(), 1u);
    EXPECT_EQ(window.copies[0].dstW, 4);
    EXPECT_EQ(window.copies[0].dstH, 4);
    // Off the paper or in a null window nothing is painted.
    paper.PaintRect(&window, 200, 10, 10, 4);
    paper.PaintRect(nullptr, 10, 10, 10, 4);
    EXPECT_EQ(window.copies.size(), 1u);
}

// A paper with a pattern in its composite.
void Patterned(Paper& paper, int32_t w, int32_t h) {
    ASSERT_TRUE(paper.NewPaper("a", w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            paper.Composite().SetPixel(x, y, 0xFF000000u | (x * 4) << 16 | (y * 6) << 8 | 0x40);
}

TEST(PaperPaint, FullRepaintEqualsTheViewRendering) {
    Paper paper;
    Patterned(paper, 60, 40);
    const Surface& c = paper.Composite();
    {  // 100 %, paper inside the window at (10, 20)
        paper.View().SetOrigin(10, 20);
        MemoryPaintTarget window(200, 150);
        paper.PaintWindow(&window);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                ASSERT_EQ(window.Screen().GetPixel(x + 10, y + 20), c.GetPixel(x, y));
    }
    {  // 200 %: every paper pixel a 2 x 2 block
        paper.View().SetOrigin(0, 0);
        paper.View().zoomIndex = 2;
        MemoryPaintTarget window(200, 150);
        paper.PaintWindow(&window);
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 120; ++x)
                ASSERT_EQ(window.Screen().GetPixel(x, y), c.GetPixel(x / 2, y / 2));
    }
    {  // rotated: the view renderer's picture, desk around the paper
        paper.View().zoomIndex = 0;
        paper.View().SetAngle(0.3f);
        paper.View().SetCenter(30, 20);
        MemoryPaintTarget window(200, 150);
        paper.PaintWindow(&window);
        Surface expected;
        expected.SetSize(200, 150);
        c.DrawTransformedTo(expected, 30, 20, 0.3f, 1.0f);
        for (int32_t y = 0; y < 150; ++y)
            for (int32_t x = 0; x < 200; ++x)
                ASSERT_EQ(window.Screen().GetPixel(x, y), expected.GetPixel(x, y));
        EXPECT_EQ(window.Screen().GetPixel(0, 0), DeskColor);
        // A partial repaint shows paper or desk, nothing else.
        paper.Composite().FillRect(20, 10, 10, 10, 0xFFFF0000);
        paper.PaintRect(&window, 20, 10, 10, 10);
        int32_t red = 0;
        for (int32_t y = 0; y < 150; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const uint32_t p = window.Screen().GetPixel(x, y);
                red += p == 0xFFFF0000u;
                ASSERT_TRUE(p == 0xFFFF0000u || p == DeskColor || (p & 0xFF) == 0x40);
            }
        EXPECT_GT(red, 50);
        // ... and exactly what a full repaint shows: no seams along its edges.
        MemoryPaintTarget full(200, 150);
        paper.PaintWindow(&full);
        for (int32_t y = 0; y < 150; ++y)
            for (int32_t x = 0; x < 200; ++x)
                ASSERT_EQ(window.Screen().GetPixel(x, y), full.Screen().GetPixel(x, y))
                    << x << "," << y;
    }
}

TEST(PaperPaint, ScrolledPaperNeverReadsBeyondTheComposite) {
    Paper paper;
    Patterned(paper, 300, 300);
    paper.View().zoomIndex = 2;
    for (const auto& [scroll, width] : {std::pair{250, 50}, std::pair{280, 20}}) {
        paper.View().SetScroll(scroll, 0);
        MemoryPaintTarget window(100, 100);
        paper.PaintWindow(&window);
        ASSERT_EQ(window.copies.size(), 1u);
        EXPECT_EQ(window.copies[0].srcX, scroll);
        EXPECT_EQ(window.copies[0].srcW, width);
        EXPECT_EQ(window.copies[0].dstW, 2 * width);
    }
    // Scrolled beyond the paper (a window narrower than the scroll margin): no copy.
    paper.View().SetScroll(400, 0);
    MemoryPaintTarget window(100, 100);
    paper.PaintWindow(&window);
    EXPECT_TRUE(window.copies.empty());
}

TEST(PaperPaint, PreviewImage) {
    Paper paper;
    Patterned(paper, 40, 30);
    paper.PreviewImage().SetSize(40, 30);
    paper.PreviewImage().Fill(0xFF0000FF);
    paper.SetPreviewOff(1);
    paper.UpdatePreviewAll();
    paper.UpdatePreview(0, 0, 10, 10);
    EXPECT_EQ(paper.PreviewImage().GetPixel(5, 5), 0xFF0000FFu);
    paper.SetPreviewOff(0);
    paper.UpdatePreviewAll();  // the same size: a complete refresh (of 2 x 2 means)
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(paper.PreviewImage().GetPixel(x, y) & 0xFF, 0x40u);
}

// Deferred updates gather their rectangles; the image takes their union when it is next
// asked for, or when the deferral ends, as one update of that union would.
TEST(PaperPaint, DeferredPreviewUpdatesArriveWhenTheImageIsAskedFor) {
    Paper deferred, direct;
    for (Paper* p : {&deferred, &direct}) {
        Patterned(*p, 80, 60);
        p->PreviewImage().SetSize(40, 30);
        p->PreviewImage().Fill(0xFF0000FF);
    }
    deferred.DeferPreview(true);
    deferred.UpdatePreview(4, 6, 10, 8);
    deferred.UpdatePreview(50, 30, 20, 20);
    deferred.UpdatePreview(-10, 70, 5, 5);  // off the paper: nothing
    direct.UpdatePreview(4, 6, 66, 44);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(deferred.PreviewImage().GetPixel(x, y), direct.PreviewImage().GetPixel(x, y))
                << x << "," << y;
    // Gathered again, then the deferral ends.
    deferred.Composite().Fill(0xFF112233u);
    direct.Composite().Fill(0xFF112233u);
    deferred.UpdatePreview(0, 0, 8, 8);
    direct.UpdatePreview(0, 0, 8, 8);
    deferred.DeferPreview(false);
    deferred.UpdatePreview(70, 50, 10, 10);  // no longer deferred
    direct.UpdatePreview(70, 50, 10, 10);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(deferred.PreviewImage().GetPixel(x, y), direct.PreviewImage().GetPixel(x, y))
                << x << "," << y;
}

}  // namespace
}  // namespace brisolan
