// SelectionSlots: the selections of one paper: SelectionSlotCount slots, each an 8-bit mask
// of the paper's size (0 not selected, 255 selected, values between for anti-aliased
// edges) with a small grey thumbnail, one of them current.
//
// A selection limits where a layer fill paints: an empty slot lets the fill cover the
// whole layer, a non-empty one makes it paint through the slot's mask. The polygon fill
// and erase commands rasterise their polygon into the current slot, fill through it and
// empty that slot again. The operations that manage several slots exist, but no command
// reaches them, so in use only slot 0 exists and it is current.
//
// Slot indices come from our own code only; an index outside 0..highest slot is a
// programming error (asserted) and is ignored in release builds.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "pixels/plane.h"
#include "pixels/surface.h"
#include "tiles/tiled_image.h"

namespace brisolan {

inline constexpr int32_t SelectionSlotCount = 24;
inline constexpr int32_t SelectionThumbnailSide = 48;

// How AddPolygon merges a polygon into a slot.
enum SelectionMode : uint8_t {
    smReplace = 0,    // CombineMode copy
    smAdd = 1,        // CombineMode add (saturating)
    smSubtract = 2,   // CombineMode subtract (clamped at 0)
    smKeep = 3,       // the mask is not changed (as is any value not listed)
    smIntersect = 4,  // CombineMode AND
};

// The CombineMode of a SelectionMode; a value that combines nothing for smKeep and
// every unlisted mode.
uint8_t CombineModeOf(uint8_t selectionMode);

// The outline object of a slot. Its Build computes nothing, so no outline is ever
// drawn; it is kept so that every slot operation has the same shape.
class SelectionOutline {
public:
    void Build(const TiledMask& mask) {}

private:
    int32_t count_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};

// One slot, owned by the manager.
struct SelectionSlot {
    std::unique_ptr<TiledMask> mask;
    std::unique_ptr<Surface> thumbnail;
    std::unique_ptr<SelectionOutline> outline;
    uint8_t empty = 1;  // 1: selects nothing, the mask is to be ignored
};

// What a layer fill needs of a slot, without owning it: the mask and whether it is to
// be ignored. Valid until the slot is changed.
struct SelectionView {
    const TiledMask* mask = nullptr;
    bool empty = true;
};

class SelectionSlots {
public:
    // Highest and current slot 0; slot 0 made new (empty, white thumbnail).
    SelectionSlots(int32_t W, int32_t H);
    ~SelectionSlots();
    SelectionSlots(const SelectionSlots&) = delete;
    SelectionSlots& operator=(const SelectionSlots&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t HighestSlot() const { return highest_; }
    int32_t CurrentSlot() const { return current_; }

    // The thumbnail size for a W x H paper: the longer side SelectionThumbnailSide, the
    // other Trunc(side * q) + 1 with q = 48 / longer side in single precision (a square
    // paper gets 49 x 48 as a rule, but 48 x 48 for sizes such as 19, 23 or 25).
    static void ThumbnailSize(int32_t W, int32_t H, int32_t& tw, int32_t& th);

    // Makes slot i anew: an empty mask of the paper size, a new outline, empty, a
    // thumbnail sized for the paper and filled with opaque white.
    void NewSlot(int32_t i);
    // Sizes slot i's thumbnail for a W x H paper and fills it with opaque white.
    void SizeThumbnail(int32_t i, int32_t W, int32_t H);
    // The paper size changed: every slot in use (0..highest) is made anew at the new
    // size, so each is empty afterwards.
    void SetSize(int32_t W, int32_t H);

    // Rasterises the closed polygon of N points into slot i with the SelectionMode
    // Mode: an empty slot starts from a cleared mask; the slot is not empty afterwards,
    // whatever the mode. False when memory ran out (the mask may be incomplete).
    bool AddPolygon(int32_t i, const IntPoint* points, int32_t N, uint8_t mode);

    SelectionView GetCurrentSlot() const { return GetSlot(current_); }
    SelectionView GetSlot(int32_t i) const;
    const TiledMask* GetMask(int32_t i) const;
    const Surface* GetThumbnail(int32_t i) const;
    bool IsEmpty(int32_t i) const;

    // Empty, every mask tile freed (all values 0), thumbnail opaque white.
    void ClearSlot(int32_t i);
    // current slot := i when 0 <= i <= highest slot; anything else is ignored.
    void SetCurrent(int32_t i);
    // Moves slot a's selection into a new slot above the highest and empties slot a,
    // which becomes current. False, with nothing changed, when all slots are in use.
    bool StoreSlot(int32_t a);
    // Copies slot a into slot b: mask, thumbnail, outline and empty flag.
    void CopySlot(int32_t a, int32_t b);
    // A non-empty slot's mask grown or shrunk by one pixel, with the stair steps of the
    // hard result smoothed; an empty slot is left alone.
    void Grow(int32_t i);
    void Shrink(int32_t i);
    // A non-empty slot's mask becomes 255 - value everywhere on the paper; an empty
    // slot is left alone.
    void Invert(int32_t i);
    // Every value 255 (every tile created), thumbnail opaque white, not empty.
    void SelectAll(int32_t i);
    // Rebuilds the outline and the thumbnail: black, with the area of the mask's tiles
    // drawn in grey.
    void RefreshSlot(int32_t i);
    // Renders the mask rectangle (X, Y, W, H) into the thumbnail as grey levels.
    void DrawThumbnail(int32_t i, int32_t X, int32_t Y, int32_t W, int32_t H);
    // Masks do not count in the paper's memory figure.
    int64_t GetMemory() const { return 0; }

private:
    bool IsValid(int32_t i) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t highest_ = 0;
    int32_t current_ = 0;
    SelectionSlot slots_[SelectionSlotCount];
};

}  // namespace brisolan
