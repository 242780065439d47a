#include "layers/layer_stack.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <new>
#include <utility>
#include <vector>

#include "base/parallel.h"

namespace brisolan {

namespace {

// The part of tile t that lies on an image side of the given length: 0..64 pixels.
int32_t TileExtent(int32_t side, int32_t t) {
    return std::clamp(side - t * TileSize, 0, TileSize);
}

// One tile of src composed onto dst by a layer mode, over the iw x ih image part of
// the tile; an lmAlpha layer adds nothing.
void ComposeTile(uint8_t mode, const Surface& src, Surface& dst, int32_t iw, int32_t ih,
                 uint8_t op) {
    switch (mode) {
        case lmMultiply:
            src.MultiplyRectTo(dst, 0, 0, iw, ih, 0, 0, op);
            break;
        case lmAdd:
            src.AddRectTo(dst, 0, 0, iw, ih, 0, 0, op);
            break;
        case lmSubtract:
            src.SubtractRectTo(dst, 0, 0, iw, ih, 0, 0, op);
            break;
        default:
            break;
    }
}

// The part of a tile beyond the image gets the fill colour, as it would when the image
// is loaded from a surface of its own size.
void ResetTilePadding(Surface& tile, int32_t iw, int32_t ih, uint32_t fill) {
    if (iw < TileSize) tile.FillRect(iw, 0, TileSize - iw, TileSize, fill);
    if (ih < TileSize) tile.FillRect(0, ih, TileSize, TileSize - ih, fill);
}

// Tile columns and rows of the valid index range of a w x h block.
int32_t GridSide(int32_t side) {
    return side / TileSize + 1;
}

// The tiles of a block that a rectangle touches, clipped to its grid (empty: tx1 < tx0).
struct TileSpan {
    int32_t tx0 = 0, ty0 = 0, tx1 = -1, ty1 = -1;
};

TileSpan TilesTouched(const TiledImage& block, int32_t x, int32_t y, int32_t w, int32_t h) {
    TileSpan span;
    if (w < 1 || h < 1) return span;
    const int64_t gx0 = std::max<int64_t>(x, 0), gy0 = std::max<int64_t>(y, 0);
    const int64_t gx1 = std::min<int64_t>(int64_t{x} + w, block.GridPixelWidth());
    const int64_t gy1 = std::min<int64_t>(int64_t{y} + h, block.GridPixelHeight());
    if (gx1 <= gx0 || gy1 <= gy0) return span;
    span.tx0 = static_cast<int32_t>(gx0 / TileSize);
    span.tx1 = static_cast<int32_t>((gx1 - 1) / TileSize);
    span.ty0 = static_cast<int32_t>(gy0 / TileSize);
    span.ty1 = static_cast<int32_t>((gy1 - 1) / TileSize);
    return span;
}

}  // namespace

// A thumbnail only shows the layer: when there is no memory to render it, the layer
// itself has lost nothing, and the next rebuild catches up.
void LayerStack::RefreshThumbnail(Layer& layer, const PixelRect& r) {
    if (thumbnailsOff_) return;
    try {
        layer.UpdateThumbnailRect(r.X, r.Y, r.W, r.H);
    } catch (const std::bad_alloc&) {
    }
}

void LayerStack::RefreshThumbnail(Layer& layer) {
    RefreshThumbnail(layer, {0, 0, layer.Image().Width(), layer.Image().Height()});
}

void LayerStack::SetThumbnailsOff(bool off) {
    const bool rebuild = thumbnailsOff_ && !off;
    thumbnailsOff_ = off;
    if (rebuild)
        for (int32_t k = 0; k <= lastIndex_; ++k) RefreshThumbnail(*layers_[k]);
}

// --- WorkingCopies ---------------------------------------------------------------------------

WorkingCopies::WorkingCopies() {
    for (int32_t s = 0; s < WorkingCopySlots; ++s) {
        stamps_[s] = -1;
        keys_[s] = -1;
        pinned_[s] = 0;
    }
}

WorkingCopies::~WorkingCopies() = default;

void WorkingCopies::Reset() {
    for (int32_t s = 0; s < WorkingCopySlots; ++s) {
        // A pinned slot belongs to a stroke in progress, which still draws into it and
        // commits it when the stroke ends.
        if (pinned_[s]) continue;
        keys_[s] = -1;
        ClearPending(s);
        workImages_[s].SetSize(4, 4);
        workMasks_[s].SetSize(4, 4);
    }
}

int32_t WorkingCopies::FindSlot(int32_t key) const {
    if (key < 0) return -1;
    for (int32_t s = 0; s < slotCount_; ++s) {
        if (keys_[s] == key) return s;
    }
    return -1;
}

void WorkingCopies::ClearPending(int32_t slot) {
    if (pendingCount_[slot] > 0) {
        std::fill_n(pending_[slot].get(), TileGridSide * TileGridSide, uint8_t{0});
    }
    pendingCount_[slot] = 0;
    sources_[slot] = nullptr;
}

void WorkingCopies::MarkPending(int32_t slot, const TiledImage& source) {
    ClearPending(slot);
    TiledImage& work = workImages_[slot];
    // The slot's old tiles stay, at places that will be copied into, for their memory:
    // a pending place may hold a tile with stale pixels until it is copied.
    work.SetFillColor(source.FillColor());
    work.KeepTilesFor(source);
    if (source.TileCount() == 0) return;
    if (!pending_[slot]) pending_[slot] = std::make_unique<uint8_t[]>(TileGridSide * TileGridSide);
    uint8_t* marks = pending_[slot].get();
    int32_t count = 0;
    for (int32_t ty = 0; source.IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; source.IsTileIndexValid(tx, ty); ++tx) {
            if (!source.HasTile(tx, ty) || !work.IsTileIndexValid(tx, ty)) continue;
            marks[ty * TileGridSide + tx] = 1;
            ++count;
        }
    }
    pendingCount_[slot] = count;
    sources_[slot] = &source;
}

bool WorkingCopies::CopyPending(int32_t slot, int32_t tx, int32_t ty) {
    uint8_t& mark = pending_[slot][ty * TileGridSide + tx];
    if (!mark) return true;
    if (!workImages_[slot].CloneTileFrom(*sources_[slot], tx, ty)) return false;
    mark = 0;
    if (--pendingCount_[slot] == 0) sources_[slot] = nullptr;
    return true;
}

void WorkingCopies::Drop(int32_t slot) {
    keys_[slot] = -1;
    pinned_[slot] = 0;
    ClearPending(slot);
    workImages_[slot].SetSize(4, 4);
    workMasks_[slot].SetSize(4, 4);
}

bool WorkingCopies::Acquire(int32_t key, const TiledImage& image) {
    if (FindSlot(key) >= 0) return true;
    int32_t chosen = -1;
    for (int32_t s = 0; s < slotCount_; ++s) {
        if (pinned_[s]) continue;
        if (chosen < 0 || stamps_[s] < stamps_[chosen]) chosen = s;
    }
    if (chosen < 0) return false;

    TiledImage& work = workImages_[chosen];
    TiledMask& mask = workMasks_[chosen];
    // The slot holds nothing valid until it is set up (a failure must not leave a
    // half-filled slot under some key).
    keys_[chosen] = -1;
    pinned_[chosen] = 0;
    ClearPending(chosen);
    if (work.Width() != image.Width() || work.Height() != image.Height()) {
        work.SetSize(image.Width(), image.Height());
    }
    if (mask.Width() != image.Width() || mask.Height() != image.Height()) {
        mask.SetSize(image.Width(), image.Height());
    }
    // The tiles are copied when first needed. All 0: absent mask tiles read 0, so
    // nothing needs creating.
    MarkPending(chosen, image);
    mask.FreeTiles();
    keys_[chosen] = key;
    stamps_[chosen] = useCounter_++;
    return true;
}

bool WorkingCopies::Store(int32_t key, const TiledImage& image) {
    const int32_t s = FindSlot(key);
    if (s < 0) return true;
    if (!pinned_[s]) {
        // Nobody draws into it: the copy is taken when needed.
        MarkPending(s, image);
        return true;
    }
    // A stroke in progress holds it: the copy is complete at once, as the stroke's
    // brush may read and write anywhere.
    ClearPending(s);
    const int64_t failures = workImages_[s].AllocationFailures();
    image.CloneTo(workImages_[s]);
    if (workImages_[s].AllocationFailures() == failures) return true;
    // A copy unequal to its layer must never be committed.
    Forget(key);
    return false;
}

bool WorkingCopies::Prepare(int32_t key, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t s = FindSlot(key);
    if (s < 0 || pendingCount_[s] == 0) return true;
    const TileSpan span = TilesTouched(workImages_[s], x, y, w, h);
    try {
        for (int32_t ty = span.ty0; ty <= span.ty1; ++ty) {
            for (int32_t tx = span.tx0; tx <= span.tx1; ++tx) {
                if (pendingCount_[s] == 0) return true;
                if (!CopyPending(s, tx, ty)) {
                    Drop(s);
                    return false;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        Drop(s);
        return false;
    }
    return true;
}

bool WorkingCopies::PrepareAll(int32_t key) {
    const int32_t s = FindSlot(key);
    if (s < 0 || pendingCount_[s] == 0) return true;
    return Prepare(key, 0, 0, workImages_[s].GridPixelWidth(), workImages_[s].GridPixelHeight());
}

int32_t WorkingCopies::PendingTiles(int32_t key) const {
    const int32_t s = FindSlot(key);
    return s >= 0 ? pendingCount_[s] : 0;
}

TiledImage* WorkingCopies::FindImage(int32_t key) {
    if (!PrepareAll(key)) return nullptr;
    const int32_t s = FindSlot(key);
    return s >= 0 ? &workImages_[s] : nullptr;
}

TiledMask* WorkingCopies::FindChannel(int32_t key) {
    const int32_t s = FindSlot(key);
    return s >= 0 ? &workMasks_[s] : nullptr;
}

WorkingCopy WorkingCopies::Find(int32_t key) {
    if (!PrepareAll(key)) return {};
    return FindUnprepared(key);
}

WorkingCopy WorkingCopies::FindUnprepared(int32_t key) {
    const int32_t s = FindSlot(key);
    if (s < 0) return {};
    return {&workImages_[s], &workMasks_[s]};
}

void WorkingCopies::Forget(int32_t key) {
    const int32_t s = FindSlot(key);
    if (s >= 0) Drop(s);
}

void WorkingCopies::SetPinned(int32_t key, bool b) {
    const int32_t s = FindSlot(key);
    if (s >= 0) pinned_[s] = b ? 1 : 0;
}

void WorkingCopies::SetSlotCount(int32_t n) {
    if (n >= 1 && n <= WorkingCopySlots) slotCount_ = n;
}

bool WorkingCopies::AnyPinned() const {
    for (int32_t s = 0; s < WorkingCopySlots; ++s) {
        if (pinned_[s]) return true;
    }
    return false;
}

int64_t WorkingCopies::GetMemory() const {
    int64_t sum = 0;
    // Pending tiles count as copied: the figure is the copy's, whenever it is taken.
    for (int32_t s = 0; s < slotCount_; ++s) {
        const TiledImage& work = workImages_[s];
        int64_t tiles = work.TileCount();
        for (int32_t ty = 0; pendingCount_[s] > 0 && work.IsTileIndexValid(0, ty); ++ty)
            for (int32_t tx = 0; work.IsTileIndexValid(tx, ty); ++tx)
                if (pending_[s][ty * TileGridSide + tx] && !work.HasTile(tx, ty)) ++tiles;
        sum += tiles * TileSize * TileSize * 4;
    }
    return sum;
}

void WorkingCopies::Compact(int32_t key) {
    const int32_t s = FindSlot(key);
    if (s < 0) return;
    TiledImage& work = workImages_[s];
    if (pendingCount_[s] == 0) {
        work.Compact();
        return;
    }
    CompactRect(key, 0, 0, work.GridPixelWidth(), work.GridPixelHeight());
}

void WorkingCopies::CompactRect(int32_t key, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t s = FindSlot(key);
    if (s < 0) return;
    TiledImage& work = workImages_[s];
    const TileSpan span = TilesTouched(work, x, y, w, h);
    // Pending places are taken from the layer later, compacted with it.
    for (int32_t ty = span.ty0; ty <= span.ty1; ++ty)
        for (int32_t tx = span.tx0; tx <= span.tx1; ++tx)
            if (pendingCount_[s] == 0 || !pending_[s][ty * TileGridSide + tx])
                work.CompactTile(tx, ty);
}

// --- LayerStack: construction and queries --------------------------------------------------

LayerStack::LayerStack(int32_t w, int32_t h) : width_(w), height_(h) {
    CreateLayerAt(0, lmMultiply);
    SetCurrent(0);
}

LayerStack::~LayerStack() = default;

void LayerStack::CreateLayerAt(int32_t i, uint8_t mode) {
    auto layer = std::make_unique<Layer>(mode);
    layer->SetSize(width_, height_);
    layer->Clear();
    layers_[i] = std::move(layer);
}

Layer* LayerStack::GetLayer(int32_t i) {
    return IsValidIndex(i) ? layers_[i].get() : nullptr;
}

const Layer* LayerStack::GetLayer(int32_t i) const {
    return IsValidIndex(i) ? layers_[i].get() : nullptr;
}

TiledImage* LayerStack::GetLayerImage(int32_t i) {
    return IsValidIndex(i) ? &layers_[i]->Image() : nullptr;
}

uint8_t LayerStack::GetLayerMode(int32_t i) const {
    return IsValidIndex(i) ? layers_[i]->Mode() : 0;
}

uint8_t LayerStack::GetLayerOpacity(int32_t i) const {
    return IsValidIndex(i) ? layers_[i]->Opacity() : 0;
}

uint8_t LayerStack::GetLayerVisible(int32_t i) const {
    return IsValidIndex(i) ? layers_[i]->Visible() : 0;
}

const Surface* LayerStack::GetLayerThumbnail(int32_t i) const {
    return IsValidIndex(i) ? &layers_[i]->Thumbnail() : nullptr;
}

TiledImage* LayerStack::GetWorkImage(int32_t i) {
    return IsValidIndex(i) ? flow_.FindImage(i) : nullptr;
}

TiledMask* LayerStack::GetWorkMask(int32_t i) {
    return IsValidIndex(i) ? flow_.FindChannel(i) : nullptr;
}

WorkingCopy LayerStack::GetWorkingCopy(int32_t i) {
    return IsValidIndex(i) ? flow_.Find(i) : WorkingCopy{};
}

WorkingCopy LayerStack::GetStrokeCopy(int32_t i) {
    return IsValidIndex(i) ? flow_.FindUnprepared(i) : WorkingCopy{};
}

bool LayerStack::PrepareWork(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h) {
    return !IsValidIndex(i) || flow_.Prepare(i, x, y, w, h);
}

bool LayerStack::PrepareAllWork(int32_t i) {
    return !IsValidIndex(i) || flow_.PrepareAll(i);
}

bool LayerStack::CanCombineVisible(uint8_t& mode, int32_t& first, int32_t& count) const {
    mode = 0;
    first = -1;
    count = 0;
    bool sameMode = true;
    for (int32_t k = 0; k <= lastIndex_; ++k) {
        const Layer& layer = *layers_[k];
        if (!layer.Visible()) continue;
        if (count == 0) {
            first = k;
            mode = layer.Mode();
        } else if (layer.Mode() != mode) {
            sameMode = false;
        }
        ++count;
    }
    // lmAlpha has no neutral colour to combine on, and it is never composed.
    return count >= 2 && sameMode && mode != lmAlpha;
}

bool LayerStack::CanUndo(int32_t i) const {
    return IsValidIndex(i) && layers_[i]->UndoCount() >= 1;
}

int64_t LayerStack::GetImageMemory() const {
    int64_t sum = flow_.GetMemory();
    for (int32_t k = 0; k <= lastIndex_; ++k) sum += layers_[k]->GetImageMemory();
    return sum;
}

int64_t LayerStack::GetUndoMemory() const {
    int64_t sum = 0;
    for (int32_t k = 0; k <= lastIndex_; ++k) sum += layers_[k]->GetUndoMemory();
    return sum;
}

// --- Current layer and stack ----------------------------------------------------------------

void LayerStack::SetSize(int32_t w, int32_t h) {
    width_ = w;
    height_ = h;
}

void LayerStack::SetCurrent(int32_t i) {
    if (!IsValidIndex(i)) return;
    try {
        flow_.Acquire(i, layers_[i]->Image());
    } catch (const std::bad_alloc&) {
        // No working copy then; the next stroke or edit tries again.
    }
    currentIndex_ = i;
}

void LayerStack::ResetAndSetCurrent(int32_t i) {
    flow_.Reset();
    SetCurrent(i);
}

bool LayerStack::AddLayer(uint8_t mode) {
    if (!IsLayerMode(mode) || !CanAddLayer()) return false;
    try {
        CreateLayerAt(lastIndex_ + 1, mode);
    } catch (const std::bad_alloc&) {
        layers_[lastIndex_ + 1].reset();
        return false;
    }
    ++lastIndex_;
    ResetAndSetCurrent(lastIndex_);
    return true;
}

bool LayerStack::DuplicateLayer(int32_t i) {
    if (!IsValidIndex(i) || !CanAddLayer()) return false;
    Layer& source = *layers_[i];
    try {
        auto copy = std::make_unique<Layer>(source.Mode());
        copy->SetSize(width_, height_);
        if (!source.CopyTo(*copy)) return false;
        copy->Image().Compact();
        layers_[lastIndex_ + 1] = std::move(copy);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++lastIndex_;
    RefreshThumbnail(source);
    ResetAndSetCurrent(lastIndex_);
    return true;
}

void LayerStack::RemoveSlot(int32_t i) {
    layers_[i].reset();
    for (int32_t k = i; k < lastIndex_; ++k) {
        layers_[k] = std::move(layers_[k + 1]);
        // A moved layer ends compacted, as a complete copy of it would.
        layers_[k]->Image().Compact();
    }
    --lastIndex_;
}

bool LayerStack::DeleteLayer(int32_t i) {
    if (!IsValidIndex(i) || !CanDeleteLayer() || IsStrokeOpen()) return false;
    const bool top = i == lastIndex_;
    RemoveSlot(i);
    ResetAndSetCurrent(top ? lastIndex_ : i);
    return true;
}

bool LayerStack::MoveLayer(int32_t from, int32_t to) {
    if (!IsValidIndex(from) || !IsValidIndex(to) || from == to || IsStrokeOpen()) return false;
    std::unique_ptr<Layer> moving = std::move(layers_[from]);
    if (from > to) {
        for (int32_t k = from; k > to; --k) layers_[k] = std::move(layers_[k - 1]);
    } else {
        for (int32_t k = from; k < to; ++k) layers_[k] = std::move(layers_[k + 1]);
    }
    layers_[to] = std::move(moving);
    for (int32_t k = std::min(from, to); k <= std::max(from, to); ++k) {
        layers_[k]->Image().Compact();
    }
    ResetAndSetCurrent(to);
    return true;
}

bool LayerStack::MergeDown(int32_t i) {
    if (!CanMergeDown(i) || IsStrokeOpen()) return false;
    const Layer& upper = *layers_[i];
    Layer& lower = *layers_[i - 1];
    TiledImage& below = lower.Image();
    const TiledImage& above = upper.Image();
    assert(above.Width() == below.Width() && above.Height() == below.Height());
    // Tile by tile, this gives exactly what composing both onto a surface filled with
    // the lower fill colour and loading the lower image back from it gives, without a
    // paper-sized surface (100 MB at 5000 x 5000).
    const int32_t cols = GridSide(below.Width());
    const int32_t rows = GridSide(below.Height());
    const bool composes = IsLayerMode(upper.Mode()) && upper.Mode() != lmAlpha;

    // Every tile that receives upper pixels exists before anything changes, so running
    // out of memory leaves both layers as they were.
    if (composes) {
        bool complete = true;
        try {
            for (int32_t ty = 0; ty < rows && complete; ++ty) {
                for (int32_t tx = 0; tx < cols && complete; ++tx) {
                    if (above.GetTile(tx, ty) != nullptr) {
                        complete = below.WritableTile(tx, ty) != nullptr;
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            complete = false;
        }
        if (!complete) {
            below.Compact();  // the new tiles hold only the fill colour
            return false;
        }
    }
    const uint32_t fill = below.FillColor();
    // Each tile is composed, compacted and summed for the thumbnail in one pass.
    ThumbnailSums sums;
    bool summed = false;
    try {
        summed =
            !thumbnailsOff_ && sums.Start(below.Width(), below.Height(), fill, lower.Thumbnail());
    } catch (const std::bad_alloc&) {
    }
    below.EditTilesCompacted(
        [&](Surface& tile, int32_t tx, int32_t ty) {
            const int32_t iw = TileExtent(below.Width(), tx), ih = TileExtent(below.Height(), ty);
            const Surface* src = composes ? above.GetTile(tx, ty) : nullptr;
            if (src != nullptr) ComposeTile(upper.Mode(), *src, tile, iw, ih, upper.Opacity());
            ResetTilePadding(tile, iw, ih, fill);
        },
        summed ? &sums : nullptr);

    RemoveSlot(i);
    if (summed)
        sums.WriteTo(lower.Thumbnail());
    else
        RefreshThumbnail(lower);
    ResetAndSetCurrent(i - 1);
    return true;
}

bool LayerStack::CombineVisible() {
    uint8_t mode = 0;
    int32_t first = -1;
    int32_t count = 0;
    if (!CanCombineVisible(mode, first, count) || IsStrokeOpen()) return false;
    Layer& base = *layers_[first];
    TiledImage& target = base.Image();
    std::vector<const Layer*> above;  // the visible layers above first, bottom up
    for (int32_t k = first + 1; k <= lastIndex_; ++k) {
        if (layers_[k]->Visible()) above.push_back(layers_[k].get());
    }
    const uint32_t neutral = mode == lmMultiply ? 0xFFFFFFFFu : 0xFF000000u;
    const int32_t cols = GridSide(target.Width());
    const int32_t rows = GridSide(target.Height());

    // The merges run one after another over the whole paper: a surface filled with the
    // neutral colour receives first and next, each by its mode and opacity, and first is
    // loaded back from it at opacity 255. Each pixel depends only on the same pixel of
    // the layers, so the same sequence runs here per tile, with every tile that gets a
    // result created up front (running out of memory changes nothing).
    Surface scratch;
    bool complete = true;
    try {
        complete = scratch.SetSize(TileSize, TileSize);
        for (int32_t ty = 0; ty < rows && complete; ++ty) {
            for (int32_t tx = 0; tx < cols && complete; ++tx) {
                bool any = false;
                for (const Layer* layer : above) any = any || layer->Image().HasTile(tx, ty);
                if (any) complete = target.WritableTile(tx, ty) != nullptr;
            }
        }
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    if (!complete) {
        target.Compact();  // the new tiles hold only the fill colour
        return false;
    }
    const uint32_t fill = target.FillColor();
    for (int32_t ty = 0; ty < rows; ++ty) {
        const int32_t ih = TileExtent(target.Height(), ty);
        for (int32_t tx = 0; tx < cols; ++tx) {
            Surface* tile = target.GetTile(tx, ty);
            // No tile in any of them: every merge leaves the neutral colour, which the
            // final compaction turns back into no tile.
            if (tile == nullptr) continue;
            const int32_t iw = TileExtent(target.Width(), tx);
            scratch.Fill(neutral);
            ComposeTile(mode, *tile, scratch, iw, ih, base.Opacity());
            // From the second merge on, first (now at opacity 255) is composed onto fresh
            // neutral before the next layer: that gives its pixels back unchanged for
            // multiply and add (255 * s div 255 = s, 0 + s = s), and for subtract the
            // scratch is black already (nothing subtracted from black is anything else).
            for (const Layer* layer : above) {
                if (const Surface* src = layer->Image().GetTile(tx, ty)) {
                    ComposeTile(mode, *src, scratch, iw, ih, layer->Opacity());
                }
            }
            scratch.CopyTo(*tile, 0, 0);
            ResetTilePadding(*tile, iw, ih, fill);
        }
    }
    base.SetOpacity(255);

    // The merged layers leave; the rest keep their order.
    int32_t kept = 0;
    for (int32_t k = 0; k <= lastIndex_; ++k) {
        const bool merged = k > first && layers_[k]->Visible();
        if (merged) {
            layers_[k].reset();
        } else {
            if (kept != k) layers_[kept] = std::move(layers_[k]);
            ++kept;
        }
    }
    lastIndex_ = kept - 1;
    for (int32_t k = 0; k <= lastIndex_; ++k) layers_[k]->Image().Compact();
    RefreshThumbnail(base);
    ResetAndSetCurrent(0);
    return true;
}

void LayerStack::SetLayerVisible(int32_t i, uint8_t b) {
    if (IsValidIndex(i) && layers_[i]->Visible() != b) layers_[i]->SetVisible(b);
}

void LayerStack::ToggleSolo(int32_t i) {
    if (!IsValidIndex(i)) return;
    const bool wasVisible = layers_[i]->Visible() != 0;
    for (int32_t k = 0; k <= lastIndex_; ++k) layers_[k]->SetVisible(wasVisible ? 1 : 0);
    layers_[i]->SetVisible(wasVisible ? 0 : 1);
}

void LayerStack::SetLayerOpacity(int32_t i, uint8_t v) {
    if (IsValidIndex(i) && layers_[i]->Opacity() != v) layers_[i]->SetOpacity(v);
}

bool LayerStack::SetLayerMode(int32_t i, uint8_t m) {
    if (!IsValidIndex(i) || !IsLayerMode(m)) return false;
    Layer& layer = *layers_[i];
    if (layer.Mode() == m) return true;
    // A copy that memory did not allow to complete is dropped: the layer is then held
    // by no stroke.
    if (HeldByStroke(i) && flow_.PrepareAll(i)) return SetModeUnderStroke(i, m);
    bool ok = false;
    try {
        if (!layer.SetMode(m)) return false;  // nothing changed
        // Any cached copy takes the new fill colour too, or composition of the stroke
        // layer would skip its absent tiles as if they held the new neutral colour.
        ok = true;
        if (i == currentIndex_ || flow_.FindSlot(i) >= 0) {
            ok = flow_.Store(i, layer.Image());
            AfterLayerChange(i);
        }
    } catch (const std::bad_alloc&) {
        flow_.Forget(i);
        layer.Image().Compact();  // drops tiles made for a mode change that did not happen
    }
    return ok;
}

bool LayerStack::HeldByStroke(int32_t i) const {
    const int32_t slot = flow_.FindSlot(i);
    return slot >= 0 && flow_.Pinned(slot);
}

bool LayerStack::SetModeUnderStroke(int32_t i, uint8_t m) {
    Layer& layer = *layers_[i];
    TiledImage* work = flow_.FindUnprepared(i).image;  // complete: prepared by the caller
    try {
        // The working copy first: when memory runs out there, the layer is unchanged.
        const uint32_t fill = LayerBackColor(m);
        if (((work->FillColor() ^ fill) & 0x00FFFFFFu) != 0) {
            const int64_t failures = work->AllocationFailures();
            work->AllocateAllTiles();
            if (work->AllocationFailures() != failures) return false;
        }
        if (!layer.SetModeKeepingTiles(m)) return false;
        work->SetFillColor(fill);
    } catch (const std::bad_alloc&) {
        // Tiles made so far hold the old fill colour, which they read as already.
        return false;
    }
    RefreshThumbnail(layer);
    return true;
}

void LayerStack::FinishStroke(int32_t i) {
    if (!IsValidIndex(i)) return;
    flow_.SetPinned(i, false);
    SettleModeChanges(i);
}

void LayerStack::SettleModeChanges(int32_t i) {
    if (!IsValidIndex(i) || HeldByStroke(i) || !layers_[i]->OwesCompaction()) return;
    layers_[i]->SettleModeChanges();
    // Nobody draws into the working copy now: it is taken from the layer when needed.
    flow_.Store(i, layers_[i]->Image());
}

// --- Layer edits ------------------------------------------------------------------------------

template <typename Op>
bool LayerStack::EditLayer(int32_t i, Op op, OpUpkeep done, const PixelRect* area) {
    if (!IsValidIndex(i)) return false;
    Layer& layer = *layers_[i];
    try {
        // With one slot, editing another layer than the current one takes the slot over;
        // when every slot is pinned the edit goes on without a working copy.
        flow_.Acquire(i, layer.Image());
    } catch (const std::bad_alloc&) {
        // Acquire leaves no half-filled slot behind; the edit works on the layer alone.
    }
    bool ok = false;
    try {
        ok = op(layer) && flow_.Store(i, layer.Image());
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The working copy may no longer equal the layer after a failure: drop it.
    if (!ok) flow_.Forget(i);
    // A layer that the edit compacted itself would not change again, nor would a
    // thumbnail it rebuilt.
    AfterChange(i, !(ok && done != OpUpkeep::None), area,
                !(ok && done == OpUpkeep::CompactsAndThumbnail));
    return ok;
}

void LayerStack::AfterLayerChange(int32_t i) {
    AfterChange(i, true);
}

void LayerStack::AfterChange(int32_t i, bool compactLayer, const PixelRect* area, bool thumbnail) {
    if (!IsValidIndex(i)) return;
    Layer& layer = *layers_[i];
    TiledImage& image = layer.Image();
    if (!area) {
        // Pending tiles are copied from the compacted layer later, which gives what
        // compacting them now would.
        flow_.Compact(i);
        if (compactLayer) image.Compact();
        if (thumbnail) RefreshThumbnail(layer);
        return;
    }
    // Only the tiles the edit could change, and the thumbnail over them.
    flow_.CompactRect(i, area->X, area->Y, area->W, area->H);
    if (compactLayer) {
        const TileSpan span = TilesTouched(image, area->X, area->Y, area->W, area->H);
        for (int32_t ty = span.ty0; ty <= span.ty1; ++ty)
            for (int32_t tx = span.tx0; tx <= span.tx1; ++tx) image.CompactTile(tx, ty);
    }
    if (area->W < 1 || area->H < 1) return;
    // Widened by a thumbnail pixel's worth of the layer on each side, so that every
    // thumbnail pixel whose window meets the area is drawn again.
    // In 64 bits: a caller's rectangle may lie anywhere.
    const int64_t mx = image.Width() / ThumbnailSide + 2, my = image.Height() / ThumbnailSide + 2;
    const int64_t x0 = std::max<int64_t>(area->X - mx, 0), y0 = std::max<int64_t>(area->Y - my, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{area->X} + area->W + mx, image.Width());
    const int64_t y1 = std::min<int64_t>(int64_t{area->Y} + area->H + my, image.Height());
    if (x1 > x0 && y1 > y0)
        RefreshThumbnail(layer, {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)});
}

bool LayerStack::FillLayer(const SelectionView& slot, int32_t i, uint32_t c,
                           const PixelRect* area) {
    return EditLayer(
        i, [&](Layer& layer) { return layer.Fill(slot, c); }, OpUpkeep::None, area);
}

bool LayerStack::ClearLayer(const SelectionView& slot, int32_t i) {
    return EditLayer(i, [](Layer& layer) {
        layer.Clear();
        return true;
    });
}

bool LayerStack::FlipLayerVertical(int32_t i) {
    return EditLayer(
        i, [this](Layer& layer) { return layer.FlipVertical(!thumbnailsOff_); },
        OpUpkeep::CompactsAndThumbnail);
}

bool LayerStack::MirrorLayer(int32_t i) {
    return EditLayer(
        i, [this](Layer& layer) { return layer.Mirror(!thumbnailsOff_); },
        OpUpkeep::CompactsAndThumbnail);
}

bool LayerStack::NegativeLayer(int32_t i) {
    return EditLayer(
        i, [this](Layer& layer) { return layer.Negative(!thumbnailsOff_); },
        OpUpkeep::CompactsAndThumbnail);
}

bool LayerStack::RotateLayer180(int32_t i) {
    return EditLayer(
        i, [this](Layer& layer) { return layer.Rotate180(!thumbnailsOff_); },
        OpUpkeep::CompactsAndThumbnail);
}

bool LayerStack::OffsetLayer(int32_t i, int32_t dx, int32_t dy) {
    return EditLayer(
        i, [&](Layer& layer) { return layer.Offset(dx, dy, !thumbnailsOff_); },
        OpUpkeep::CompactsAndThumbnail);
}

bool LayerStack::ClearLayerRect(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h) {
    const PixelRect area{x, y, w, h};
    return EditLayer(
        i, [&](Layer& layer) { return layer.ClearRect(x, y, w, h); }, OpUpkeep::None, &area);
}

bool LayerStack::FillLayerRect(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
    const PixelRect area{x, y, w, h};
    return EditLayer(
        i, [&](Layer& layer) { return layer.FillRect(x, y, w, h, c); }, OpUpkeep::None, &area);
}

namespace {

// The polygon fills: the polygon goes into the current selection slot (replacing its
// mask), the layer is filled through it, and the same slot is emptied again.
template <typename Fill>
bool FillThroughPolygon(SelectionSlots& sel, const IntPoint* points, int32_t n, Fill fill) {
    const int32_t slot = sel.CurrentSlot();
    bool ok = true;
    try {
        ok = sel.AddPolygon(slot, points, n, smReplace) && fill(sel.GetSlot(slot));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    sel.ClearSlot(slot);
    return ok;
}

// The vertices' bounding box with a pixel's margin: a polygon selects nothing beyond it.
PixelRect PolygonArea(const IntPoint* points, int32_t n) {
    if (n < 1) return {};
    int64_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int32_t k = 1; k < n; ++k) {
        x0 = std::min<int64_t>(x0, points[k].x), x1 = std::max<int64_t>(x1, points[k].x);
        y0 = std::min<int64_t>(y0, points[k].y), y1 = std::max<int64_t>(y1, points[k].y);
    }
    // Clamped so that the sides fit 32 bits; the upkeep clips to the layer anyway.
    constexpr int64_t kFar = int64_t{1} << 24;
    x0 = std::clamp<int64_t>(x0 - 1, -kFar, kFar), x1 = std::clamp<int64_t>(x1 + 2, -kFar, kFar);
    y0 = std::clamp<int64_t>(y0 - 1, -kFar, kFar), y1 = std::clamp<int64_t>(y1 + 2, -kFar, kFar);
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

}  // namespace

bool LayerStack::ClearLayerPolygon(int32_t i, SelectionSlots& sel, const IntPoint* points,
                                   int32_t n) {
    if (!IsValidIndex(i)) return false;
    const uint32_t background = layers_[i]->Image().FillColor();
    const PixelRect area = PolygonArea(points, n);
    return FillThroughPolygon(sel, points, n, [&](const SelectionView& slot) {
        return FillLayer(slot, i, background, &area);
    });
}

bool LayerStack::FillLayerPolygon(int32_t i, SelectionSlots& sel, const IntPoint* points, int32_t n,
                                  uint32_t c) {
    if (!IsValidIndex(i)) return false;
    const PixelRect area = PolygonArea(points, n);
    return FillThroughPolygon(
        sel, points, n, [&](const SelectionView& slot) { return FillLayer(slot, i, c, &area); });
}

bool LayerStack::PasteBitmap(int32_t i, const Surface& bitmap) {
    // The full edit pattern: without the Acquire, a working copy that another layer's
    // edit took over would receive this layer's pixels under the other layer's key.
    return EditLayer(
        i, [&](Layer& layer) { return layer.LoadFromSurface(bitmap); }, OpUpkeep::Compacts);
}

// --- Whole-paper transforms -------------------------------------------------------------------

template <typename Op>
bool LayerStack::TransformVisible(Op op) {
    // Refused during a stroke: the pinned working copy would put back the untransformed
    // pixels of its rectangle when the stroke ends.
    if (IsStrokeOpen()) return false;
    // The layers are independent: they are transformed side by side on the worker
    // threads. A layer that runs out of memory stays as it was; the others go on.
    std::atomic<bool> ok{true};
    ParallelFor(lastIndex_ + 1, [&](int32_t k) {
        Layer& layer = *layers_[k];
        if (!layer.Visible()) return;
        bool done = false;
        try {
            done = op(layer, !thumbnailsOff_);
        } catch (const std::bad_alloc&) {
        }
        // A transform that succeeded rebuilt the thumbnail in its pass.
        if (!done) {
            ok = false;
            RefreshThumbnail(layer);
        }
    });
    ResetWorkCopies();
    return ok;
}

bool LayerStack::FlipVisibleVertical() {
    return TransformVisible(
        [](Layer& layer, bool thumbnail) { return layer.FlipVertical(thumbnail); });
}

bool LayerStack::MirrorVisible() {
    return TransformVisible([](Layer& layer, bool thumbnail) { return layer.Mirror(thumbnail); });
}

bool LayerStack::NegativeVisible() {
    return TransformVisible([](Layer& layer, bool thumbnail) { return layer.Negative(thumbnail); });
}

bool LayerStack::RotateVisible180() {
    return TransformVisible(
        [](Layer& layer, bool thumbnail) { return layer.Rotate180(thumbnail); });
}

void LayerStack::ResetWorkCopies() {
    flow_.Reset();
    layers_[currentIndex_]->Image().Compact();
    SetCurrent(currentIndex_);
}

// --- Undo -------------------------------------------------------------------------------------

bool LayerStack::PushUndoAll(int32_t i) {
    if (!IsValidIndex(i)) return false;
    try {
        return layers_[i]->PushUndoAll();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool LayerStack::PushUndoRect(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!IsValidIndex(i)) return false;
    try {
        return layers_[i]->PushUndoRect(x, y, w, h);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

PixelRect LayerStack::Undo(int32_t i, bool* outOfMemory) {
    if (outOfMemory != nullptr) *outOfMemory = false;
    if (!CanUndo(i)) return {};
    Layer& layer = *layers_[i];
    try {
        flow_.Acquire(i, layer.Image());
    } catch (const std::bad_alloc&) {
    }
    PixelRect restored;
    bool ok = false;
    try {
        const int32_t slot = flow_.FindSlot(i);
        if (slot >= 0 && flow_.Pinned(slot)) {
            // A stroke holds the working copy: the snapshot's rectangle is restored in
            // it too (its other tiles may stay pending: they are taken from the layer,
            // restored and compacted alike, when they are needed).
            const TiledImage& snapshot = layer.UndoImage(layer.UndoTop());
            int32_t ux = 0, uy = 0;
            layer.GetUndoOrigin(layer.UndoTop(), ux, uy);
            flow_.Prepare(i, ux, uy, snapshot.Width(), snapshot.Height());
            ok = layer.PopUndo(flow_.FindUnprepared(i).image, restored);
        } else {
            // Otherwise the working copy is taken from the restored layer when needed.
            ok = layer.PopUndo(nullptr, restored) && flow_.Store(i, layer.Image());
        }
    } catch (const std::bad_alloc&) {
    }
    if (!ok) {
        // The snapshot stays in the ring; the layer may be restored in part, and its
        // working copy is dropped rather than left unequal to it.
        flow_.Forget(i);
        RefreshThumbnail(layer);
        if (outOfMemory != nullptr) *outOfMemory = true;
        return {};
    }
    RefreshThumbnail(layer, restored);
    return restored;
}

void LayerStack::ClearAllUndo() {
    for (int32_t k = 0; k <= lastIndex_; ++k) layers_[k]->ClearUndo();
}

void LayerStack::ClearLayerUndo(int32_t i) {
    if (IsValidIndex(i)) layers_[i]->ClearUndo();
}

}  // namespace brisolan
