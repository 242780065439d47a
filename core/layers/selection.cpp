/*
 * Keeps the selection slots of one paper, each a tiled mask with a thumbnail, an outline object
 * and an empty flag, and only indices up to highest_ whose mask exists count as usable. Every
 * operation first checks its index through IsValid, then changes the mask. Most of them finish
 * through RefreshSlot, which rebuilds the outline and redraws the thumbnail from the mask's tile
 * bounds. The empty flag is kept apart from the mask contents, so readers of a slot must check it
 * before trusting the mask.
 */
#include "layers/selection.h"

#include <algorithm>
#include <cassert>

#include "base/numeric.h"

namespace brisolan {

namespace {

constexpr uint32_t OpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t OpaqueBlack = 0xFF000000u;
// A CombineMode value that combines nothing.
constexpr uint8_t CombineNothing = 0xFF;

}  // namespace

uint8_t CombineModeOf(uint8_t selectionMode) {
    switch (selectionMode) {
        case smReplace:
            return cmCopy;
        case smAdd:
            return cmAdd;
        case smSubtract:
            return cmSubtract;
        case smIntersect:
            return cmAnd;
        default:
            return CombineNothing;
    }
}

SelectionSlots::SelectionSlots(int32_t W, int32_t H) : width_(W), height_(H) {
    // Every slot gets an outline here, but slots above 0 keep a null mask until NewSlot, which is
    // what IsValid rejects.
    for (auto& slot : slots_) slot.outline = std::make_unique<SelectionOutline>();
    NewSlot(0);
}

SelectionSlots::~SelectionSlots() = default;

bool SelectionSlots::IsValid(int32_t i) const {
    // A null mask marks a slot that was never made new; debug builds stop on a bad index, while
    // release builds return false.
    const bool valid = i >= 0 && i <= highest_ && slots_[i].mask != nullptr;
    assert(valid);
    return valid;
}

void SelectionSlots::ThumbnailSize(int32_t W, int32_t H, int32_t& tw, int32_t& th) {
    FitThumbnailSize(SelectionThumbnailSide, W, H, tw, th);
}

void SelectionSlots::NewSlot(int32_t i) {
    assert(i >= 0 && i < SelectionSlotCount);
    if (i < 0 || i >= SelectionSlotCount) return;
    SelectionSlot& slot = slots_[i];
    slot.mask = std::make_unique<TiledMask>();
    slot.mask->SetSize(width_, height_);
    slot.outline = std::make_unique<SelectionOutline>();
    slot.empty = 1;
    slot.thumbnail = std::make_unique<Surface>();
    SizeThumbnail(i, width_, height_);
}

void SelectionSlots::SizeThumbnail(int32_t i, int32_t W, int32_t H) {
    // The null check lets this run on a slot whose thumbnail was never created.
    if (i < 0 || i >= SelectionSlotCount || slots_[i].thumbnail == nullptr) return;
    int32_t tw = 0;
    int32_t th = 0;
    ThumbnailSize(W, H, tw, th);
    slots_[i].thumbnail->SetSize(tw, th);
    slots_[i].thumbnail->Fill(OpaqueWhite);
}

void SelectionSlots::SetSize(int32_t W, int32_t H) {
    width_ = W;
    height_ = H;
    // Every slot in use is made anew: a resized mask holds nothing, so none of them may
    // stay marked as selecting something.
    for (int32_t i = 0; i <= highest_; ++i) NewSlot(i);
}

bool SelectionSlots::AddPolygon(int32_t i, const IntPoint* points, int32_t N, uint8_t mode) {
    if (!IsValid(i)) return false;
    SelectionSlot& slot = slots_[i];
    TiledMask polygon;
    polygon.SetSize(width_, height_);
    // The failure counts are taken before any work, so any allocation that fails during the fill
    // or the combine makes the sums differ. For example, 3 before and 4 after gives false.
    const int64_t failures = polygon.AllocationFailures() + slot.mask->AllocationFailures();
    // With no points the polygon stays all zero, yet the combine still runs and the slot is still
    // marked non-empty.
    if (points != nullptr && N >= 1) polygon.FillPolygon(points, N);
    // Adding, subtracting or intersecting into an empty slot starts from nothing.
    if (slot.empty) slot.mask->FreeTiles();
    // The polygon is the source and the slot's mask the destination, as in CopySlot.
    polygon.CombineChannel(*slot.mask, 0, 0, CombineModeOf(mode));
    RefreshSlot(i);
    slot.empty = 0;
    return polygon.AllocationFailures() + slot.mask->AllocationFailures() == failures;
}

SelectionView SelectionSlots::GetSlot(int32_t i) const {
    if (!IsValid(i)) return {};
    return {slots_[i].mask.get(), slots_[i].empty != 0};
}

const TiledMask* SelectionSlots::GetMask(int32_t i) const {
    return IsValid(i) ? slots_[i].mask.get() : nullptr;
}

const Surface* SelectionSlots::GetThumbnail(int32_t i) const {
    return IsValid(i) ? slots_[i].thumbnail.get() : nullptr;
}

bool SelectionSlots::IsEmpty(int32_t i) const {
    return !IsValid(i) || slots_[i].empty != 0;
}

void SelectionSlots::ClearSlot(int32_t i) {
    if (!IsValid(i)) return;
    slots_[i].empty = 1;
    slots_[i].mask->FreeTiles();
    slots_[i].thumbnail->Fill(OpaqueWhite);
}

void SelectionSlots::SetCurrent(int32_t i) {
    if (i >= 0 && i <= highest_) current_ = i;
}

bool SelectionSlots::StoreSlot(int32_t a) {
    // With highest_ at 23, 23 + 1 >= 24 leaves no free slot, so the call fails before anything
    // changes.
    if (!IsValid(a) || highest_ + 1 >= SelectionSlotCount) return false;
    // The new slot needs its mask before highest_ grows, because CopySlot's IsValid needs both
    // index <= highest_ and a non-null mask.
    NewSlot(highest_ + 1);
    ++highest_;
    CopySlot(a, highest_);
    ClearSlot(a);
    current_ = a;
    return true;
}

void SelectionSlots::CopySlot(int32_t a, int32_t b) {
    if (!IsValid(a) || !IsValid(b) || a == b) return;
    const SelectionSlot& from = slots_[a];
    SelectionSlot& to = slots_[b];
    from.mask->CombineChannel(*to.mask, 0, 0, cmCopy);
    // Both thumbnails are sized for the same paper, so a full-opacity blend at 0,0 covers the
    // whole target.
    from.thumbnail->BlendTo(*to.thumbnail, 0, 0, 255);
    to.outline->Build(*to.mask);
    to.empty = from.empty;
}

void SelectionSlots::Grow(int32_t i) {
    if (!IsValid(i) || slots_[i].empty) return;
    TiledMask hard;
    hard.SetSize(width_, height_);
    // A second mask is needed because the dilation and the smoothing each read one mask and write
    // another.
    slots_[i].mask->DilateTo(hard);
    hard.SmoothEdgesTo(*slots_[i].mask);
    RefreshSlot(i);
}

void SelectionSlots::Shrink(int32_t i) {
    if (!IsValid(i) || slots_[i].empty) return;
    TiledMask hard;
    hard.SetSize(width_, height_);
    slots_[i].mask->ErodeTo(hard);
    hard.SmoothEdgesTo(*slots_[i].mask);
    RefreshSlot(i);
}

void SelectionSlots::Invert(int32_t i) {
    if (!IsValid(i) || slots_[i].empty) return;
    // 255 everywhere on the paper, minus the mask, copied back over the whole mask.
    TiledMask inverted;
    inverted.SetSize(width_, height_);
    inverted.FillChannel(255);
    slots_[i].mask->CombineChannel(inverted, 0, 0, cmSubtract);
    inverted.CombineChannel(*slots_[i].mask, 0, 0, cmCopy);
    RefreshSlot(i);
    // The flag is cleared even when inverting a fully selected mask leaves every value 0.
    slots_[i].empty = 0;
}

void SelectionSlots::SelectAll(int32_t i) {
    if (!IsValid(i)) return;
    slots_[i].mask->FillChannel(255);
    slots_[i].outline->Build(*slots_[i].mask);
    // Skips RefreshSlot: a mask that is 255 everywhere gives a plain white thumbnail.
    slots_[i].thumbnail->Fill(OpaqueWhite);
    slots_[i].empty = 0;
}

void SelectionSlots::RefreshSlot(int32_t i) {
    if (!IsValid(i)) return;
    slots_[i].outline->Build(*slots_[i].mask);
    // Only the tile bounds are drawn next, so thumbnail pixels outside the mask's tiles stay
    // black.
    slots_[i].thumbnail->Fill(OpaqueBlack);
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    slots_[i].mask->TileBounds(x, y, w, h);
    DrawThumbnail(i, x, y, w, h);
}

void SelectionSlots::DrawThumbnail(int32_t i, int32_t X, int32_t Y, int32_t W, int32_t H) {
    if (!IsValid(i)) return;
    Surface& thumb = *slots_[i].thumbnail;
    const TiledMask& mask = *slots_[i].mask;
    const int32_t tw = thumb.Width();
    const int32_t th = thumb.Height();
    // The clamp to 1 keeps an empty paper from dividing by zero below.
    const int32_t mw = std::max(mask.Width(), 1);
    const int32_t mh = std::max(mask.Height(), 1);
    const float rx = SingleQuotient(tw, mw);
    const float ry = SingleQuotient(th, mh);
    // The 64-bit product avoids overflow. For example, a 48-wide thumbnail, a 1000-wide mask and X
    // = 500 give x0 = 24.
    const int32_t x0 = TruncToInt(static_cast<double>(int64_t{tw} * X) / mw);
    const int32_t y0 = TruncToInt(static_cast<double>(int64_t{th} * Y) / mh);
    // The +1 covers the truncated fraction. W = 100 with rx of about 0.048 gives about 4.8,
    // truncated to 4, so wA is 5.
    const int32_t wA = TruncToInt(static_cast<double>(W) * static_cast<double>(rx)) + 1;
    const int32_t hA = TruncToInt(static_cast<double>(H) * static_cast<double>(ry)) + 1;
    mask.RenderChannelThumbnail(thumb, x0, y0, wA, hA);
}

}  // namespace brisolan
