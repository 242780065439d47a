#include "layers/selection.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace brisolan;

namespace {

// A 20 x 20 square from (10, 10): its inside reads 255, (5, 5) and (40, 40) read 0.
const IntPoint kSquare[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};

uint8_t At(const SelectionSlots& sel, int32_t i, int32_t x, int32_t y) {
    return sel.GetMask(i)->GetChannelValue(x, y);
}

}  // namespace

// Single-precision quotient, exact product: square papers get 49 x 48 as a rule, but
// 48 x 48 at 19 or 25; 594 x 495 and 372 x 248 go wrong with a single-precision product.
TEST(SelectionSlots, NewManagerHasOneEmptyWhiteSlot) {
    struct Case {
        int32_t w, h, tw, th;
    } cases[] = {
        {640, 480, 48, 37}, {480, 640, 37, 48}, {500, 500, 49, 48}, {19, 19, 48, 48},
        {25, 25, 48, 48},   {594, 495, 48, 40}, {372, 248, 48, 32}, {1, 1, 49, 48},
    };
    for (const Case& c : cases) {
        SelectionSlots sel(c.w, c.h);
        EXPECT_EQ(sel.HighestSlot(), 0);
        EXPECT_EQ(sel.CurrentSlot(), 0);
        EXPECT_TRUE(sel.IsEmpty(0));
        EXPECT_TRUE(sel.GetCurrentSlot().empty);
        const Surface* thumb = sel.GetThumbnail(0);
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->Width(), c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(thumb->Height(), c.th) << c.w << "x" << c.h;
        EXPECT_EQ(thumb->GetPixel(0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(sel.GetMask(0)->Width(), c.w);
        EXPECT_EQ(sel.GetMemory(), 0);
    }
}

// Into an empty slot every mode starts from a cleared mask; into a selected one each
// mode combines with what is there. The slot is not empty afterwards in every case.
TEST(SelectionSlots, AddPolygonModes) {
    struct Case {
        uint8_t mode;
        bool preselect;  // SelectAll first
        uint8_t inside, outside;
    } cases[] = {
        {smReplace, false, 255, 0}, {smAdd, false, 255, 0},      {smSubtract, false, 0, 0},
        {smKeep, false, 0, 0},      {smIntersect, false, 0, 0},  {7, false, 0, 0},
        {smReplace, true, 255, 0},  {smAdd, true, 255, 255},     {smSubtract, true, 0, 255},
        {smKeep, true, 255, 255},   {smIntersect, true, 255, 0}, {7, true, 255, 255},
    };
    for (const Case& c : cases) {
        SelectionSlots sel(200, 150);
        if (c.preselect) sel.SelectAll(0);
        sel.AddPolygon(0, kSquare, 4, c.mode);
        EXPECT_FALSE(sel.IsEmpty(0)) << int(c.mode) << " " << c.preselect;
        EXPECT_EQ(At(sel, 0, 20, 20), c.inside) << int(c.mode) << " " << c.preselect;
        // Also far outside the polygon's tiles: replace clears the whole mask.
        EXPECT_EQ(At(sel, 0, 190, 140), c.outside) << int(c.mode) << " " << c.preselect;
        EXPECT_EQ(At(sel, 0, 5, 5), c.outside) << int(c.mode) << " " << c.preselect;
    }
}

TEST(SelectionSlots, ClearSlotAndRefreshedThumbnail) {
    SelectionSlots sel(640, 480);
    sel.AddPolygon(0, kSquare, 4, smReplace);
    // Refreshed: black, with the area of the mask's tiles drawn in grey levels.
    const Surface* thumb = sel.GetThumbnail(0);
    EXPECT_EQ(thumb->GetPixel(47, 36), 0xFF000000u);
    EXPECT_EQ(thumb->GetPixel(2, 2) & 0xFF000000u, 0xFF000000u);
    EXPECT_NE(thumb->GetPixel(2, 2), 0xFF000000u);  // part of the square: not black

    sel.ClearSlot(0);
    EXPECT_TRUE(sel.IsEmpty(0));
    EXPECT_EQ(sel.GetMask(0)->TileCount(), 0);
    EXPECT_EQ(At(sel, 0, 20, 20), 0);
    EXPECT_EQ(thumb->GetPixel(47, 36), 0xFFFFFFFFu);
    EXPECT_EQ(thumb->GetPixel(2, 2), 0xFFFFFFFFu);
}

TEST(SelectionSlots, SlotManagement) {
    SelectionSlots sel(128, 96);
    sel.SetCurrent(5);  // only slot 0 exists
    EXPECT_EQ(sel.CurrentSlot(), 0);
    sel.SetCurrent(-1);
    EXPECT_EQ(sel.CurrentSlot(), 0);

    // StoreSlot moves the selection up and empties the source, which stays current.
    sel.AddPolygon(0, kSquare, 4, smReplace);
    ASSERT_TRUE(sel.StoreSlot(0));
    EXPECT_EQ(sel.HighestSlot(), 1);
    EXPECT_EQ(sel.CurrentSlot(), 0);
    EXPECT_TRUE(sel.IsEmpty(0));
    EXPECT_FALSE(sel.IsEmpty(1));
    EXPECT_EQ(At(sel, 1, 20, 20), 255);
    EXPECT_EQ(At(sel, 0, 20, 20), 0);
    sel.SetCurrent(1);
    EXPECT_EQ(sel.CurrentSlot(), 1);
    EXPECT_EQ(sel.GetCurrentSlot().mask, sel.GetMask(1));

    // The slots run out at 24: no 25th slot.
    for (int32_t k = 2; k < SelectionSlotCount; ++k) ASSERT_TRUE(sel.StoreSlot(0)) << k;
    EXPECT_EQ(sel.HighestSlot(), SelectionSlotCount - 1);
    EXPECT_FALSE(sel.StoreSlot(0));
    EXPECT_EQ(sel.HighestSlot(), SelectionSlotCount - 1);

    // A new paper size empties every slot in use, not only the current one.
    sel.SetSize(300, 200);
    for (int32_t k = 0; k < SelectionSlotCount; ++k) {
        EXPECT_TRUE(sel.IsEmpty(k)) << k;
        EXPECT_EQ(sel.GetMask(k)->Width(), 300);
        EXPECT_EQ(sel.GetThumbnail(k)->Height(), 32);
    }
}

TEST(SelectionSlots, GrowShrinkInvert) {
    SelectionSlots sel(100, 100);
    sel.Grow(0);  // empty: left alone
    EXPECT_TRUE(sel.IsEmpty(0));
    EXPECT_EQ(sel.GetMask(0)->TileCount(), 0);

    // A single 255 grows into a 3 x 3 block (a solid block has no stair steps). Mode 3
    // marks the slot selected and leaves its cleared mask; the test then sets one value.
    sel.AddPolygon(0, kSquare, 4, smKeep);
    const_cast<TiledMask*>(sel.GetMask(0))->FillChannelRect(50, 50, 1, 1, 255);
    sel.Grow(0);
    for (int32_t y = 47; y <= 53; ++y) {
        for (int32_t x = 47; x <= 53; ++x) {
            const bool in = x >= 49 && x <= 51 && y >= 49 && y <= 51;
            EXPECT_EQ(At(sel, 0, x, y), in ? 255 : 0) << x << "," << y;
        }
    }
    sel.Shrink(0);
    EXPECT_EQ(At(sel, 0, 50, 50), 255);
    EXPECT_EQ(At(sel, 0, 49, 50), 0);

    sel.Invert(0);
    EXPECT_EQ(At(sel, 0, 50, 50), 0);
    EXPECT_EQ(At(sel, 0, 0, 0), 255);
    EXPECT_EQ(At(sel, 0, 99, 99), 255);
    EXPECT_FALSE(sel.IsEmpty(0));
}

TEST(SelectionSlots, CopySlotCopiesMaskThumbnailAndFlag) {
    SelectionSlots sel(200, 200);
    sel.AddPolygon(0, kSquare, 4, smReplace);
    ASSERT_TRUE(sel.StoreSlot(0));  // slot 1 holds the square, slot 0 is empty
    sel.CopySlot(1, 0);
    EXPECT_FALSE(sel.IsEmpty(0));
    EXPECT_EQ(At(sel, 0, 20, 20), 255);
    EXPECT_EQ(sel.GetThumbnail(0)->GetPixel(40, 40), sel.GetThumbnail(1)->GetPixel(40, 40));
    EXPECT_EQ(sel.GetThumbnail(0)->GetPixel(1, 1), sel.GetThumbnail(1)->GetPixel(1, 1));
}
