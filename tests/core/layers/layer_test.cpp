#include "layers/layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "layers/selection.h"

using namespace brisolan;

namespace {

// Every pixel of the image area, row by row.
std::vector<uint32_t> Pixels(const TiledImage& image) {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(image.Width()) * image.Height());
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x) out.push_back(image.GetPixel(x, y));
    return out;
}

Layer& Sized(Layer& layer, int32_t w, int32_t h) {
    layer.SetSize(w, h);
    return layer;
}

}  // namespace

// The thumbnail size is the float-precision canary: the quotient is single precision,
// the product exact. A double quotient breaks 3 x 3, a single-precision product breaks
// 1334 x 261 and 1926 x 963.
TEST(LayerThumbnail, SizeTable) {
    struct Case {
        int32_t w, h, tw, th;
    } cases[] = {
        {100, 100, 47, 46},  {3, 3, 46, 46},     {5, 5, 46, 46},     {100, 50, 46, 24},
        {640, 480, 46, 35},  {480, 640, 35, 46}, {1334, 261, 46, 9}, {261, 1334, 9, 46},
        {1926, 963, 46, 23}, {6399, 1, 46, 1},   {1, 6399, 1, 46},   {46, 46, 47, 46},
    };
    for (const Case& c : cases) {
        int32_t tw = 0, th = 0;
        LayerThumbnailSize(c.w, c.h, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
        Layer layer(lmMultiply);
        layer.SetSize(c.w, c.h);
        EXPECT_EQ(layer.Thumbnail().Width(), c.tw);
        EXPECT_EQ(layer.Thumbnail().Height(), c.th);
        EXPECT_EQ(layer.Thumbnail().GetPixel(0, 0), 0xFFFFFFFFu);
    }
}

TEST(Layer, NewLayersReadTheirBackgroundWithoutTiles) {
    struct Case {
        uint8_t mode;
        uint32_t back;
    } cases[] = {{lmMultiply, 0x00FFFFFF}, {lmAdd, 0}, {lmSubtract, 0}, {lmAlpha, 0}};
    for (const Case& c : cases) {
        Layer layer(c.mode);
        Sized(layer, 130, 70);
        EXPECT_EQ(layer.GetBackColor(), c.back);
        EXPECT_EQ(layer.Image().FillColor(), c.back);
        EXPECT_EQ(layer.Image().GetPixel(129, 69), c.back);
        EXPECT_EQ(layer.Image().TileCount(), 0);
        EXPECT_EQ(layer.Visible(), 1);
        EXPECT_EQ(layer.Opacity(), 255);
        EXPECT_EQ(layer.UndoCount(), 0);
        EXPECT_EQ(layer.GetUndoMemory(), 0);
    }
}

// Nine pushes: the ninth overwrites the oldest; eight pops are possible and the eighth
// brings back what the second push saved.
TEST(LayerUndo, RingAfterNinePushes) {
    Layer layer(lmMultiply);
    Sized(layer, 100, 100);
    std::vector<std::vector<uint32_t>> saved;  // the image as each push saw it
    for (int32_t k = 1; k <= 9; ++k) {
        saved.push_back(Pixels(layer.Image()));
        layer.PushUndoRect(0, 0, 100, 100);
        layer.FillRect(k, k, 20, 20, 0x010101u * static_cast<uint32_t>(k * 20));
        EXPECT_EQ(layer.UndoCount(), std::min(k, UndoDepth));
        EXPECT_EQ(layer.UndoTop(), k % UndoDepth);  // the first push after a clear uses slot 1
    }
    PixelRect r;
    for (int32_t pop = 1; pop <= 8; ++pop) {
        ASSERT_TRUE(layer.PopUndo(nullptr, r)) << pop;
        EXPECT_EQ(layer.UndoCount(), 8 - pop);
        EXPECT_EQ(Pixels(layer.Image()), saved[9 - pop]) << "pop " << pop;
    }
    EXPECT_EQ(Pixels(layer.Image()), saved[1]);  // the state the second push saved
    EXPECT_FALSE(layer.PopUndo(nullptr, r));
    EXPECT_EQ(layer.GetUndoMemory(), 0);  // every slot back to 4 x 4 without tiles
}

TEST(LayerUndo, PopRestoresTheRectangleIntoImageAndWorkingCopy) {
    Layer layer(lmMultiply);
    Sized(layer, 200, 150);
    layer.FillRect(0, 0, 200, 150, 0x336699);
    layer.PushUndoRect(10, 20, 30, 40);
    layer.FillRect(0, 0, 200, 150, 0x102030);
    TiledImage work;
    work.SetSize(200, 150);
    layer.Image().CloneTo(work);

    PixelRect r;
    ASSERT_TRUE(layer.PopUndo(&work, r));
    EXPECT_EQ(r, (PixelRect{10, 20, 30, 40}));
    const TiledImage* restoredInto[] = {&layer.Image(), &work};
    for (const TiledImage* image : restoredInto) {
        EXPECT_EQ(image->GetPixel(10, 20), 0xFF336699u);
        EXPECT_EQ(image->GetPixel(39, 59), 0xFF336699u);
        EXPECT_EQ(image->GetPixel(9, 20), 0xFF102030u);
        EXPECT_EQ(image->GetPixel(40, 59), 0xFF102030u);
        EXPECT_EQ(image->GetPixel(39, 60), 0xFF102030u);
    }
}

// Rectangles from records and drags are cut to the image; a rectangle wholly off the
// image (or of negative size) still pushes one empty step, so undo counts stay in step.
TEST(LayerUndo, PushUndoRectClipsAndAlwaysPushes) {
    struct Case {
        int32_t x, y, w, h;
        PixelRect kept;
    } cases[] = {
        {10, 20, 30, 40, {10, 20, 30, 40}},   {-5, -7, 20, 20, {0, 0, 15, 13}},
        {90, 60, 100, 100, {90, 60, 10, 10}}, {-32768, -32768, 65535, 65539, {0, 0, 100, 70}},
        {200, 10, 10, 10, {0, 0, 0, 0}},      {10, 10, -20, 5, {0, 0, 0, 0}},
        {-30, 10, 30, 5, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Layer layer(lmAdd);
        Sized(layer, 100, 70);
        layer.FillRect(0, 0, 100, 70, 0x808080);
        const auto before = Pixels(layer.Image());
        layer.PushUndoRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(layer.UndoCount(), 1);
        layer.FillRect(0, 0, 100, 70, 0x202020);
        PixelRect r;
        ASSERT_TRUE(layer.PopUndo(nullptr, r));
        EXPECT_EQ(r, c.kept) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        // Inside the kept rectangle the old pixels are back, elsewhere the new ones stay.
        const auto after = Pixels(layer.Image());
        for (int32_t y = 0; y < 70; ++y) {
            for (int32_t x = 0; x < 100; ++x) {
                const bool inside = x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H;
                ASSERT_EQ(after[y * 100 + x], inside ? before[y * 100 + x] : 0xFF202020u)
                    << x << "," << y;
            }
        }
    }
}

// A snapshot keeps the fill colour of its time: absent tiles taken under multiply come
// back white even after the layer became an add layer.
TEST(LayerUndo, RestoreIsExactAcrossModeChanges) {
    Layer layer(lmMultiply);
    Sized(layer, 300, 200);
    layer.FillRect(70, 70, 10, 10, 0x123456);
    const auto before = Pixels(layer.Image());
    layer.PushUndoAll();
    layer.SetMode(lmAdd);
    layer.FillRect(0, 0, 300, 200, 0x000000);
    PixelRect r;
    ASSERT_TRUE(layer.PopUndo(nullptr, r));
    EXPECT_EQ(r, (PixelRect{0, 0, 300, 200}));
    EXPECT_EQ(Pixels(layer.Image()), before);
    EXPECT_EQ(layer.Image().FillColor(), 0u);  // the layer is still an add layer
}

TEST(Layer, SetModeChangesRepresentationOnly) {
    Layer layer(lmMultiply);
    Sized(layer, 130, 130);
    layer.SetMode(lmAdd);  // white now held in tiles, black as background
    EXPECT_EQ(layer.Image().FillColor(), 0u);
    EXPECT_EQ(layer.Image().TileCount(), 9);
    EXPECT_EQ(layer.Image().GetPixel(129, 129) & 0xFFFFFF, 0xFFFFFFu);

    // Between two modes with the same background nothing is materialised.
    Layer sub(lmAdd);
    Sized(sub, 130, 130);
    sub.FillRect(0, 0, 10, 10, 0x445566);
    sub.SetMode(lmSubtract);
    EXPECT_EQ(sub.Image().TileCount(), 1);
    EXPECT_EQ(sub.Image().GetPixel(5, 5), 0xFF445566u);
    EXPECT_EQ(sub.Image().GetPixel(100, 100), 0u);

    sub.SetMode(9);  // no mode: ignored
    EXPECT_EQ(sub.Mode(), lmSubtract);
}

TEST(Layer, OffsetMovesThePictureAndLosesWhatLeaves) {
    Layer layer(lmMultiply);
    Sized(layer, 100, 60);
    for (int32_t x = 0; x < 100; ++x) layer.Image().SetPixel(x, 5, 0xFF000000u | x);
    layer.Offset(10, 0);
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(layer.Image().GetPixel(x, 5), 0x00FFFFFFu);
    for (int32_t x = 10; x < 100; ++x)
        EXPECT_EQ(layer.Image().GetPixel(x, 5), 0xFF000000u | (x - 10));
    layer.Offset(-200, 0);  // everything leaves
    EXPECT_EQ(layer.Image().TileCount(), 0);
}

TEST(Layer, FillsClearAndThumbnailColors) {
    Layer layer(lmMultiply);
    Sized(layer, 200, 200);
    layer.Fill(SelectionView{}, 0x00FFFFFF);
    layer.Image().Compact();
    EXPECT_EQ(layer.Image().TileCount(), 0);  // the top byte is not compared

    TiledMask mask;
    mask.SetSize(200, 200);
    mask.FillChannelRect(10, 10, 5, 5, 255);
    layer.Fill(SelectionView{&mask, false}, 0x000000);
    EXPECT_EQ(layer.Image().GetPixel(12, 12) & 0xFFFFFF, 0x010101u);  // lerp at 255 from white
    EXPECT_EQ(layer.Image().GetPixel(20, 20), 0x00FFFFFFu);
    layer.Fill(SelectionView{&mask, true}, 0x000000);  // an empty slot: the whole layer
    EXPECT_EQ(layer.Image().GetPixel(199, 199), 0xFF000000u);

    Layer sub(lmSubtract);
    Sized(sub, 100, 100);
    sub.FillRect(0, 0, 50, 50, 0xABCDEF);
    sub.Clear();
    EXPECT_EQ(sub.Image().TileCount(), 0);
    EXPECT_EQ(sub.Thumbnail().GetPixel(10, 10), 0u);   // black (the fill colour value)
    sub.FillRect(-1000, -1000, 1020, 1010, 0x111111);  // cut to the image
    EXPECT_EQ(sub.Image().GetPixel(19, 9), 0xFF111111u);
    EXPECT_EQ(sub.Image().GetPixel(20, 9), 0u);
    sub.ClearRect(0, 0, 10, 10);
    EXPECT_EQ(sub.Image().GetPixel(5, 5), 0xFF000000u);
}

TEST(Layer, ThumbnailRectFollowsTheImage) {
    Layer layer(lmMultiply);
    Sized(layer, 200, 200);  // 47 x 46
    layer.FillRect(0, 0, 100, 100, 0x000000);
    layer.UpdateThumbnailRect(0, 0, 100, 100);
    EXPECT_EQ(layer.Thumbnail().GetPixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(layer.Thumbnail().GetPixel(46, 45), 0xFFFFFFFFu);  // outside: untouched
    layer.UpdateThumbnail();
    EXPECT_EQ(layer.Thumbnail().GetPixel(46, 45) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(Layer, CopyToCopiesEverythingIncludingTheRing) {
    Layer src(lmAdd);
    Sized(src, 150, 90);
    src.FillRect(5, 5, 10, 10, 0x0F0F0F);
    src.PushUndoRect(0, 0, 70, 70);
    src.FillRect(100, 50, 10, 10, 0x0A0B0C);
    src.PushUndoAll();
    src.SetOpacity(77);
    src.SetVisible(0);
    src.UpdateThumbnail();

    Layer dst(lmMultiply);
    Sized(dst, 150, 90);
    src.CopyTo(dst);
    EXPECT_EQ(dst.Mode(), lmAdd);
    EXPECT_EQ(dst.Opacity(), 77);
    EXPECT_EQ(dst.Visible(), 0);
    EXPECT_EQ(Pixels(dst.Image()), Pixels(src.Image()));
    EXPECT_EQ(dst.Thumbnail().GetPixel(3, 3), src.Thumbnail().GetPixel(3, 3));
    EXPECT_EQ(dst.UndoCount(), 2);
    EXPECT_EQ(dst.UndoTop(), src.UndoTop());
    PixelRect a, b;
    ASSERT_TRUE(src.PopUndo(nullptr, a));
    ASSERT_TRUE(dst.PopUndo(nullptr, b));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(src.PopUndo(nullptr, a));
    ASSERT_TRUE(dst.PopUndo(nullptr, b));
    EXPECT_EQ(a, (PixelRect{0, 0, 70, 70}));
    EXPECT_EQ(b, a);
    EXPECT_EQ(Pixels(dst.Image()), Pixels(src.Image()));
}

TEST(Layer, WholeImageTransforms) {
    Layer layer(lmMultiply);
    Sized(layer, 100, 70);
    layer.Image().SetPixel(0, 0, 0xFF112233);
    layer.Mirror();
    EXPECT_EQ(layer.Image().GetPixel(99, 0), 0xFF112233u);
    layer.FlipVertical();
    EXPECT_EQ(layer.Image().GetPixel(99, 69), 0xFF112233u);
    layer.Rotate180();
    EXPECT_EQ(layer.Image().GetPixel(0, 0), 0xFF112233u);
    EXPECT_EQ(layer.Image().TileCount(), 1);  // compacted after each
    layer.Negative();
    EXPECT_EQ(layer.Image().GetPixel(0, 0), ~0xFF112233u);
    EXPECT_EQ(layer.Image().GetPixel(50, 50), 0xFF000000u);
}
