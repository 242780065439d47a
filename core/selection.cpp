/*
 * Keeps a fixed row of selection slots sized to the paper: each slot in use holds a coverage mask,
 * an outline built from it, a small thumbnail and an Empty flag. Slots 0..highest_ are in use, and
 * IsValid rejects the rest because they have no mask. Editing calls (AddPolygon, Grow, Shrink,
 * Invert) change the mask, then RefreshSlot rebuilds the outline and redraws the thumbnail over
 * the mask's tile bounds. StoreSlot moves a selection into a new slot at the end and empties the
 * old one, and SetSize remakes every slot in use, dropping its contents.
 */
#include "selection.h"

#include <algorithm>
#include <cassert>

#include "numeric.h"

namespace brisolan {

namespace {

// NewSlot, ClearSlot and SelectAll fill the thumbnail with white; RefreshSlot fills it with black
// before rendering the mask over it.
constexpr uint32_t OpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t OpaqueBlack = 0xFF000000u;
// A CombineMode value that combines nothing.
constexpr uint8_t CombineNothing = 0xFF;


}  // namespace

// Any other selection mode becomes CombineNothing, and AddPolygon still refreshes the slot and
// clears its Empty flag afterwards.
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

// Only slot 0 gets a mask here; any other slot has just an outline until StoreSlot reaches it
// through NewSlot.
TSelectMng::TSelectMng(int32_t W, int32_t H) : width_(W), height_(H) {
    for (auto& slot : slots_) slot.Outline = std::make_unique<TAnts>();
    NewSlot(0);
}

TSelectMng::~TSelectMng() = default;

// A debug build stops on a bad index; other builds return false, so callers return early and
// IsEmpty reports true.
bool TSelectMng::IsValid(int32_t i) const {
    const bool valid = i >= 0 && i <= highest_ && slots_[i].Mask != nullptr;
    assert(valid);
    return valid;
}

void TSelectMng::ThumbnailSize(int32_t W, int32_t H, int32_t& tw, int32_t& th) {
    FitThumbnailSize(SelectionThumbnailSide, W, H, tw, th);
}

// Replaces all four parts of the slot, dropping whatever it held; the thumbnail is fitted to the
// current paper and filled white.
void TSelectMng::NewSlot(int32_t i) {
    assert(i >= 0 && i < SelectionSlotCount);
    if (i < 0 || i >= SelectionSlotCount) return;
    SelectionSlot& slot = slots_[i];
    slot.Mask = std::make_unique<TBlockChannel>();
    slot.Mask->SetSize(width_, height_);
    slot.Outline = std::make_unique<TAnts>();
    slot.Empty = 1;
    slot.Thumbnail = std::make_unique<TTC>();
    SizeThumbnail(i, width_, height_);
}

void TSelectMng::SizeThumbnail(int32_t i, int32_t W, int32_t H) {
    if (i < 0 || i >= SelectionSlotCount || slots_[i].Thumbnail == nullptr) return;
    int32_t tw = 0;
    int32_t th = 0;
    ThumbnailSize(W, H, tw, th);
    slots_[i].Thumbnail->SetSize(tw, th);
    slots_[i].Thumbnail->Fill(OpaqueWhite);
}

void TSelectMng::SetSize(int32_t W, int32_t H) {
    width_ = W;
    height_ = H;
    // Every slot in use is made anew: a resized mask holds nothing, so none of them may
    // stay marked as selecting something.
    for (int32_t i = 0; i <= highest_; ++i) NewSlot(i);
}

// Returns false when either channel counts a new allocation failure during the fill or the
// combine; the slot is refreshed and marked non-empty either way. A null or empty point list still
// combines the polygon channel as SetSize left it.
bool TSelectMng::AddPolygon(int32_t i, const TIntPoint* Points, int32_t N, uint8_t Mode) {
    if (!IsValid(i)) return false;
    SelectionSlot& slot = slots_[i];
    TBlockChannel polygon;
    polygon.SetSize(width_, height_);
    const int64_t failures = polygon.AllocationFailures() + slot.Mask->AllocationFailures();
    if (Points != nullptr && N >= 1) polygon.FillPolygon(Points, N);
    // Adding, subtracting or intersecting into an empty slot starts from nothing.
    if (slot.Empty) slot.Mask->FreeTiles();
    polygon.CombineChannel(*slot.Mask, 0, 0, CombineModeOf(Mode));
    RefreshSlot(i);
    slot.Empty = 0;
    return polygon.AllocationFailures() + slot.Mask->AllocationFailures() == failures;
}

SelectionView TSelectMng::GetSlot(int32_t i) const {
    if (!IsValid(i)) return {};
    return {slots_[i].Mask.get(), slots_[i].Empty != 0};
}

const TBlockChannel* TSelectMng::GetMask(int32_t i) const {
    return IsValid(i) ? slots_[i].Mask.get() : nullptr;
}

const TTC* TSelectMng::GetThumbnail(int32_t i) const {
    return IsValid(i) ? slots_[i].Thumbnail.get() : nullptr;
}

bool TSelectMng::IsEmpty(int32_t i) const {
    return !IsValid(i) || slots_[i].Empty != 0;
}

void TSelectMng::ClearSlot(int32_t i) {
    if (!IsValid(i)) return;
    slots_[i].Empty = 1;
    slots_[i].Mask->FreeTiles();
    slots_[i].Thumbnail->Fill(OpaqueWhite);
}

void TSelectMng::SetCurrent(int32_t i) {
    if (i >= 0 && i <= highest_) current_ = i;
}

// Order matters: NewSlot builds the target's mask, and highest_ must rise before CopySlot, whose
// IsValid would refuse the new index. With highest_ 0, StoreSlot(0) copies slot 0 into slot 1,
// empties slot 0 and leaves slot 0 current.
bool TSelectMng::StoreSlot(int32_t a) {
    if (!IsValid(a) || highest_ + 1 >= SelectionSlotCount) return false;
    NewSlot(highest_ + 1);
    ++highest_;
    CopySlot(a, highest_);
    ClearSlot(a);
    current_ = a;
    return true;
}

// Both thumbnails are sized from the same paper, and BlendTo at opacity 255 copies their pixels;
// the outline is rebuilt from the copied mask.
void TSelectMng::CopySlot(int32_t a, int32_t b) {
    if (!IsValid(a) || !IsValid(b) || a == b) return;
    const SelectionSlot& from = slots_[a];
    SelectionSlot& to = slots_[b];
    from.Mask->CombineChannel(*to.Mask, 0, 0, cmCopy);
    from.Thumbnail->BlendTo(*to.Thumbnail, 0, 0, 255);
    to.Outline->Build(*to.Mask);
    to.Empty = from.Empty;
}

// The dilation goes into a scratch channel, and SmoothEdgesTo writes the softened result back over
// the mask.
void TSelectMng::Grow(int32_t i) {
    if (!IsValid(i) || slots_[i].Empty) return;
    TBlockChannel hard;
    hard.SetSize(width_, height_);
    slots_[i].Mask->DilateTo(hard);
    hard.SmoothEdgesTo(*slots_[i].Mask);
    RefreshSlot(i);
}

void TSelectMng::Shrink(int32_t i) {
    if (!IsValid(i) || slots_[i].Empty) return;
    TBlockChannel hard;
    hard.SetSize(width_, height_);
    slots_[i].Mask->ErodeTo(hard);
    hard.SmoothEdgesTo(*slots_[i].Mask);
    RefreshSlot(i);
}

// An empty slot is left empty rather than turned into a selection of everything.
void TSelectMng::Invert(int32_t i) {
    if (!IsValid(i) || slots_[i].Empty) return;
    // 255 everywhere on the paper, minus the mask, copied back over the whole mask.
    TBlockChannel inverted;
    inverted.SetSize(width_, height_);
    inverted.FillChannel(255);
    slots_[i].Mask->CombineChannel(inverted, 0, 0, cmSubtract);
    inverted.CombineChannel(*slots_[i].Mask, 0, 0, cmCopy);
    RefreshSlot(i);
    slots_[i].Empty = 0;
}

// Works on empty slots too; the thumbnail is filled white, not rendered from the mask.
void TSelectMng::SelectAll(int32_t i) {
    if (!IsValid(i)) return;
    slots_[i].Mask->FillChannel(255);
    slots_[i].Outline->Build(*slots_[i].Mask);
    slots_[i].Thumbnail->Fill(OpaqueWhite);
    slots_[i].Empty = 0;
}

void TSelectMng::RefreshSlot(int32_t i) {
    if (!IsValid(i)) return;
    slots_[i].Outline->Build(*slots_[i].Mask);
    slots_[i].Thumbnail->Fill(OpaqueBlack);
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    slots_[i].Mask->TileBounds(x, y, w, h);
    DrawThumbnail(i, x, y, w, h);
}

// Maps a mask rectangle to thumbnail pixels. For a 1000 x 500 mask and a 100 x 50 thumbnail, X =
// 250 gives x0 = 25, and W = 100 with rx = 0.1 gives wA = 11; the + 1 keeps a truncated edge
// column inside. The floor of 1 prevents a division by zero for a zero-sized mask.
void TSelectMng::DrawThumbnail(int32_t i, int32_t X, int32_t Y, int32_t W, int32_t H) {
    if (!IsValid(i)) return;
    TTC& thumb = *slots_[i].Thumbnail;
    const TBlockChannel& mask = *slots_[i].Mask;
    const int32_t tw = thumb.Width();
    const int32_t th = thumb.Height();
    const int32_t mw = std::max(mask.Width(), 1);
    const int32_t mh = std::max(mask.Height(), 1);
    const float rx = SingleQuotient(tw, mw);
    const float ry = SingleQuotient(th, mh);
    const int32_t x0 = TruncToInt(static_cast<double>(int64_t{tw} * X) / mw);
    const int32_t y0 = TruncToInt(static_cast<double>(int64_t{th} * Y) / mh);
    const int32_t wA = TruncToInt(static_cast<double>(W) * static_cast<double>(rx)) + 1;
    const int32_t hA = TruncToInt(static_cast<double>(H) * static_cast<double>(ry)) + 1;
    mask.RenderChannelThumbnail(thumb, x0, y0, wA, hA);
}

}  // namespace brisolan
