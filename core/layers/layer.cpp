#include "layers/layer.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

#include "base/numeric.h"
#include "layers/selection.h"

namespace brisolan {

namespace {

// A free ring slot: 4 x 4 pixels without tiles.
constexpr int32_t FreeSlotSide = 4;

// The intersection of (x, y, w, h) with the image.
bool ClipToImage(const TiledImage& image, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    return ClipRectToArea(x, y, w, h, image.Width(), image.Height(), x, y, w, h);
}

// Watches a block for tiles it could not create during one operation.
class FailureWatch {
public:
    explicit FailureWatch(const TileGrid& block)
        : block_(block), start_(block.AllocationFailures()) {}
    bool Clean() const { return block_.AllocationFailures() == start_; }

private:
    const TileGrid& block_;
    int64_t start_;
};

}  // namespace

void LayerThumbnailSize(int32_t w, int32_t h, int32_t& tw, int32_t& th) {
    FitThumbnailSize(ThumbnailSide, w, h, tw, th);
}

Layer::Layer(uint8_t mode) {
    assert(IsLayerMode(mode));
    mode_ = IsLayerMode(mode) ? mode : uint8_t{lmMultiply};
    image_.SetFillColor(GetBackColor());
    for (auto& slot : undoImages_) {
        slot = std::make_unique<TiledImage>();
        slot->SetSize(FreeSlotSide, FreeSlotSide);
        slot->SetFillColor(GetBackColor());
    }
}

Layer::~Layer() = default;

bool Layer::SetMode(uint8_t m) {
    if (!IsLayerMode(m)) return false;
    SettleModeChanges();
    const uint32_t newFill = LayerBackColor(m);
    // Absent tiles stand for the old fill colour; they must be made explicit before the
    // fill colour changes, unless the colour they read as stays the same. Skipping that
    // case matters: a moved or copied 5000 x 5000 layer would otherwise write 100 MB of
    // tiles only to compact them again.
    if (((image_.FillColor() ^ newFill) & 0x00FFFFFFu) != 0) {
        const FailureWatch watch(image_);
        image_.AllocateAllTiles();
        if (!watch.Clean()) {
            image_.Compact();  // the new tiles hold only the old fill colour
            return false;
        }
    }
    mode_ = m;
    image_.SetFillColor(newFill);
    image_.Compact();
    return true;
}

bool Layer::SetModeKeepingTiles(uint8_t m) {
    if (!IsLayerMode(m)) return false;
    const uint32_t oldFill = image_.FillColor();
    const uint32_t newFill = LayerBackColor(m);
    if (((oldFill ^ newFill) & 0x00FFFFFFu) != 0) {
        const FailureWatch watch(image_);
        image_.AllocateAllTiles();
        if (!watch.Clean()) return false;
    }
    if (passedFills_.empty()) passedFills_.push_back(oldFill);
    passedFills_.push_back(newFill);
    mode_ = m;
    image_.SetFillColor(newFill);
    return true;
}

void Layer::SettleModeChanges() {
    if (passedFills_.empty()) return;
    // Until the first change that materialised tiles every fill colour is the same;
    // from it on there is no absent tile: setting each change's old fill colour back
    // changes no pixel.
    bool complete = true;
    for (size_t k = 1; k < passedFills_.size() && complete; ++k) {
        const uint32_t before = passedFills_[k - 1], after = passedFills_[k];
        image_.SetFillColor(before);
        if (((before ^ after) & 0x00FFFFFFu) != 0) {
            const FailureWatch watch(image_);
            try {
                image_.AllocateAllTiles();
            } catch (const std::bad_alloc&) {
                complete = false;
            }
            // Out of memory, the tiles that could not be made read the last fill
            // colour: the rest of the changes are made as one.
            if (!complete || !watch.Clean()) {
                complete = false;
                break;
            }
        }
        image_.SetFillColor(after);
        image_.Compact();
    }
    if (!complete) {
        image_.SetFillColor(passedFills_.back());
        image_.Compact();
    }
    passedFills_.clear();
}

bool Layer::SetSize(int32_t w, int32_t h) {
    const bool ok = image_.SetSize(w, h);
    ResizeThumbnail();
    ClearUndo();
    return ok;
}

void Layer::ResizeThumbnail() {
    int32_t tw = 0;
    int32_t th = 0;
    LayerThumbnailSize(image_.Width(), image_.Height(), tw, th);
    thumbnail_.SetSize(tw, th);
    thumbnail_.Fill(0xFFFFFFFFu);
}

void Layer::ClearUndo() {
    for (auto& slot : undoImages_) slot->SetSize(FreeSlotSide, FreeSlotSide);
    undoCount_ = 0;
    undoTop_ = 0;
}

void Layer::CommitSnapshot(std::unique_ptr<TiledImage> snapshot, int32_t x, int32_t y) {
    // The ring changes only now that the snapshot is complete: a failed copy leaves it
    // exactly as it was.
    undoCount_ = std::min(undoCount_ + 1, UndoDepth);
    undoTop_ = Slot(undoTop_ + 1);
    undoImages_[undoTop_] = std::move(snapshot);
    undoX_[undoTop_] = x;
    undoY_[undoTop_] = y;
}

bool Layer::PushUndoAll() {
    auto snapshot = std::make_unique<TiledImage>();
    snapshot->SetSize(image_.Width(), image_.Height());
    snapshot->SetFillColor(GetBackColor());
    const FailureWatch watch(*snapshot);
    image_.CopyTo(*snapshot, 0, 0);
    if (!watch.Clean()) return false;
    CommitSnapshot(std::move(snapshot), 0, 0);
    return true;
}

bool Layer::PushUndoRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    auto snapshot = std::make_unique<TiledImage>();
    snapshot->SetFillColor(GetBackColor());
    if (!ClipToImage(image_, x, y, w, h)) {
        // Nothing of the rectangle is on the image: an empty snapshot keeps the ring in
        // step, and restoring it changes nothing.
        snapshot->SetSize(0, 0);
        CommitSnapshot(std::move(snapshot), 0, 0);
        return true;
    }
    snapshot->SetSize(w, h);
    const FailureWatch watch(*snapshot);
    image_.CopyRectTo(*snapshot, x, y, w, h, 0, 0);
    if (!watch.Clean()) return false;
    CommitSnapshot(std::move(snapshot), x, y);
    return true;
}

bool Layer::PopUndo(TiledImage* work, PixelRect& restored) {
    if (undoCount_ < 1) return false;
    TiledImage& snapshot = *undoImages_[undoTop_];
    const PixelRect r{undoX_[undoTop_], undoY_[undoTop_], snapshot.Width(), snapshot.Height()};
    bool clean = true;
    if (work != nullptr) {
        const FailureWatch watchWork(*work);
        snapshot.CopyTo(*work, r.X, r.Y);
        work->CompactRect(r.X, r.Y, r.W, r.H);
        clean = watchWork.Clean();
    }
    // The snapshot is freed below: its whole tiles move into the image where they can
    // (a whole-layer snapshot costs no copy), unless the copy into the working copy
    // failed and the snapshot must stay for a second attempt.
    const FailureWatch watchImage(image_);
    if (clean)
        snapshot.MoveTo(image_, r.X, r.Y);
    else
        snapshot.CopyTo(image_, r.X, r.Y);
    image_.CompactRect(r.X, r.Y, r.W, r.H);
    clean = clean && watchImage.Clean();
    // The ring moves only after a complete restore: otherwise the snapshot stays for a
    // second attempt.
    if (!clean) return false;
    undoCount_ -= 1;
    snapshot.SetSize(FreeSlotSide, FreeSlotSide);
    undoTop_ = Slot(undoTop_ - 1);
    restored = r;
    return true;
}

bool Layer::CopyTo(Layer& dst) const {
    assert(&dst != this);
    if (&dst == this) return false;
    const FailureWatch watchImage(dst.image_);
    dst.image_.SetSize(image_.Width(), image_.Height());
    image_.CloneTo(dst.image_);
    bool clean = watchImage.Clean();
    thumbnail_.CopyTo(dst.thumbnail_, 0, 0);
    dst.opacity_ = opacity_;
    dst.visible_ = visible_;
    clean = dst.SetMode(mode_) && clean;
    for (int32_t k = 0; k < UndoDepth; ++k) {
        TiledImage& to = *dst.undoImages_[k];
        const FailureWatch watch(to);
        to.SetSize(undoImages_[k]->Width(), undoImages_[k]->Height());
        undoImages_[k]->CloneTo(to);
        clean = clean && watch.Clean();
        dst.undoX_[k] = undoX_[k];
        dst.undoY_[k] = undoY_[k];
    }
    dst.undoTop_ = undoTop_;
    dst.undoCount_ = undoCount_;
    return clean;
}

void Layer::Clear() {
    image_.FreeTiles();
    thumbnail_.Fill(image_.FillColor());
}

bool Layer::Fill(const SelectionView& selection, uint32_t c) {
    const uint32_t color = 0xFF000000u | c;
    const FailureWatch watch(image_);
    if (selection.empty || selection.mask == nullptr) {
        image_.Fill(color);
    } else {
        image_.FillThroughMask(*selection.mask, 0, 0, image_.Width(), image_.Height(), color);
    }
    return watch.Clean();
}

bool Layer::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
    // Only the part on the image: the snapshot taken before the edit holds no more than
    // that, so undo restores exactly what the edit changed.
    if (!ClipToImage(image_, x, y, w, h)) return true;
    const FailureWatch watch(image_);
    image_.FillRect(x, y, w, h, 0xFF000000u | c);
    return watch.Clean();
}

bool Layer::ClearRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return FillRect(x, y, w, h, GetBackColor());
}

template <typename Edit>
bool Layer::EditInOnePass(bool thumbnail, Edit edit) {
    ThumbnailSums sums;
    const bool summed =
        thumbnail && sums.Start(image_.Width(), image_.Height(), image_.FillColor(), thumbnail_);
    if (!edit(summed ? &sums : nullptr)) return false;
    if (summed)
        sums.WriteTo(thumbnail_);
    else if (thumbnail)
        UpdateThumbnail();
    return true;
}

bool Layer::Offset(int32_t dx, int32_t dy, bool thumbnail) {
    // The moved image is built aside and swapped in when complete; absent tiles stay
    // absent, so this costs what the painted area costs.
    return EditInOnePass(thumbnail,
                         [&](ThumbnailSums* sums) { return image_.OffsetCompacted(dx, dy, sums); });
}

bool Layer::Mirror(bool thumbnail) {
    return EditInOnePass(thumbnail,
                         [&](ThumbnailSums* sums) { return image_.FlipHorizontalCompacted(sums); });
}

bool Layer::FlipVertical(bool thumbnail) {
    return EditInOnePass(thumbnail,
                         [&](ThumbnailSums* sums) { return image_.FlipVerticalCompacted(sums); });
}

bool Layer::Rotate180(bool thumbnail) {
    // Written into a new block and swapped in: a failure leaves the layer as it was, and
    // tiles that would receive only the background are not made at all.
    return EditInOnePass(thumbnail,
                         [&](ThumbnailSums* sums) { return image_.HalfTurnCompacted(sums); });
}

bool Layer::Negative(bool thumbnail) {
    return EditInOnePass(thumbnail,
                         [&](ThumbnailSums* sums) { return image_.NegateCompacted(sums); });
}

bool Layer::LoadFromSurface(const Surface& surface) {
    TiledImage loaded;
    loaded.SetSize(image_.Width(), image_.Height());
    loaded.SetFillColor(GetBackColor());
    const FailureWatch watch(loaded);
    loaded.LoadFromTTC(surface);
    if (!watch.Clean()) return false;
    loaded.Compact();
    image_.Swap(loaded);
    return true;
}

void Layer::UpdateThumbnailRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t W = std::max(image_.Width(), 1);
    const int32_t H = std::max(image_.Height(), 1);
    const int32_t tw = thumbnail_.Width();
    const int32_t th = thumbnail_.Height();
    // Integer products divided in floating point; the scale factors held in single
    // precision and multiplied exactly.
    const int32_t tx0 = TruncToInt(static_cast<double>(int64_t{tw} * x) / W);
    const int32_t ty0 = TruncToInt(static_cast<double>(int64_t{th} * y) / H);
    const float sx = SingleQuotient(tw, W);
    const float sy = SingleQuotient(th, H);
    const int32_t wA = TruncToInt(static_cast<double>(w) * static_cast<double>(sx)) + 1;
    const int32_t hA = TruncToInt(static_cast<double>(h) * static_cast<double>(sy)) + 1;
    image_.RenderThumbnailRect(thumbnail_, tx0, ty0, wA, hA);
}

int64_t Layer::GetImageMemory() const {
    return image_.GetMemory() + int64_t{thumbnail_.Width()} * thumbnail_.Height() * 4;
}

int64_t Layer::GetUndoMemory() const {
    int64_t sum = 0;
    for (const auto& slot : undoImages_) sum += slot->GetMemory();
    return sum;
}

}  // namespace brisolan
