// Layer: one layer of a document: its tiled image, whether it is shown, its opacity,
// its blend mode, a small thumbnail for the layer window, and its own undo history, a
// ring of UndoDepth snapshots. There is no redo.
//
// The image's FillColor() is the neutral colour of the layer's mode at all times
// (white for multiply, black for the others), so that composition can skip absent
// tiles. A snapshot keeps the fill colour that was current when it was taken, which
// makes a restore exact even after the mode has changed in between.
//
// Snapshots are taken by the layer stack's callers before an edit and by the paper at
// the end of a stroke; the layer never saves on its own. Undo steps are replayed by
// every peer and by playback, so a push always advances the ring, also when nothing of
// its rectangle lies on the image (the snapshot is then empty).
//
// Memory: a tile that cannot be allocated shows either as std::bad_alloc or as a write
// that the block dropped and counted (AllocationFailures). Operations that create tiles
// return false for a dropped write and let bad_alloc pass (the layer stack catches it).
// Either way the layer stays consistent: the ring changes only once a new snapshot is
// complete, a mode changes only once every tile exists, and offset and rotation build
// the new image aside and swap it in. An edit that fails half-way has changed part of
// the image; its caller took an undo snapshot before it.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pixels/surface.h"
#include "tiles/tiled_image.h"

namespace brisolan {

struct SelectionView;

// The blend mode of a layer (one byte in records and files).
enum LayerMode : uint8_t {
    lmMultiply = 0,  // the standard layer, neutral white
    lmAdd = 1,       // neutral black
    lmSubtract = 2,  // neutral black
    lmAlpha = 3,     // accepted from records and files, never composed
};

inline constexpr int32_t UndoDepth = 8;
inline constexpr int32_t ThumbnailSide = 46;

// Mode bytes from records and files may be anything; only these make a layer.
constexpr bool IsLayerMode(int32_t m) {
    return m >= lmMultiply && m <= lmAlpha;
}

// The neutral colour of a mode: 0x00FFFFFF for multiply, 0 for every other mode.
constexpr uint32_t LayerBackColor(int32_t mode) {
    return mode == lmMultiply ? 0x00FFFFFFu : 0x00000000u;
}

// The thumbnail size of a w x h image: the longer side ThumbnailSide, the other
// Trunc(side * q) + 1 with q = ThumbnailSide / longer side held in single precision and
// the product taken exactly (so 100 x 100 gives 47 x 46 but 3 x 3 gives 46 x 46).
void LayerThumbnailSize(int32_t w, int32_t h, int32_t& tw, int32_t& th);

// A rectangle of paper pixels: origin and size.
struct PixelRect {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t W = 0;
    int32_t H = 0;
    bool operator==(const PixelRect&) const = default;
};

class Layer {
public:
    // Visible, opacity 255, the given mode (IsLayerMode), an empty image with the mode's
    // background, an empty ring. The size is set afterwards with SetSize.
    explicit Layer(uint8_t mode);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    uint32_t GetBackColor() const { return LayerBackColor(mode_); }

    TiledImage& Image() { return image_; }
    const TiledImage& Image() const { return image_; }
    uint8_t Visible() const { return visible_; }
    uint8_t Opacity() const { return opacity_; }
    uint8_t Mode() const { return mode_; }
    Surface& Thumbnail() { return thumbnail_; }
    const Surface& Thumbnail() const { return thumbnail_; }

    void SetVisible(uint8_t b) { visible_ = b; }
    void SetOpacity(uint8_t v) { opacity_ = v; }
    // Changes only the representation: every pixel keeps its value, the fill colour
    // becomes the new background and the image is compacted. Tiles are materialised
    // only when the background really changes. A byte that is no mode is ignored. False
    // when memory ran out (nothing changed). Compactions owed (below) are made first.
    bool SetMode(uint8_t m);
    // The mode change of a layer that a stroke in progress holds (on a shared canvas
    // another member may change any layer's mode): the stroke goes on over the pixels
    // it began on and must end as if the change came after it. So every tile stays and
    // every pixel keeps all four bytes: tiles are materialised where the background
    // really changes, as SetMode does, then the fill colour changes, and the compaction
    // SetMode would make is owed until SettleModeChanges. False when memory ran out
    // (the mode unchanged; tiles made meanwhile hold the old fill colour, which they
    // read as already).
    bool SetModeKeepingTiles(uint8_t m);
    // Makes the compactions owed since the first SetModeKeepingTiles over the image as
    // it is now (the stroke committed), one change after another as SetMode makes
    // them: the image ends exactly as if every change had come now.
    void SettleModeChanges();
    bool OwesCompaction() const { return !passedFills_.empty(); }
    // Sizes the image (all background), resizes the thumbnail and clears the ring.
    // False when the block had to clamp the size (callers pass 1..6399).
    bool SetSize(int32_t w, int32_t h);
    // The thumbnail sized by LayerThumbnailSize and filled with opaque white.
    void ResizeThumbnail();

    // --- Undo ring ----------------------------------------------------------------------
    int32_t UndoTop() const { return undoTop_; }
    int32_t UndoCount() const { return undoCount_; }
    const TiledImage& UndoImage(int32_t k) const { return *undoImages_[Slot(k)]; }
    void GetUndoOrigin(int32_t k, int32_t& x, int32_t& y) const {
        x = undoX_[Slot(k)];
        y = undoY_[Slot(k)];
    }
    // Every slot back to 4 x 4 without tiles, count and top 0.
    void ClearUndo();
    // Saves the whole image at (0, 0). False when memory ran out (the ring unchanged).
    bool PushUndoAll();
    // Saves the part of the rectangle that lies on the image. Rectangles come from
    // records and drags (s16 values, negative sizes, far off the paper): the part off
    // the image is never shown or saved, so it is not kept; when nothing is left an
    // empty snapshot is pushed all the same, so that undo counts stay in step with
    // the recorder and every peer. False when memory ran out (the ring unchanged).
    bool PushUndoRect(int32_t x, int32_t y, int32_t w, int32_t h);
    // Restores the newest snapshot into the image and into work (the layer's working
    // copy, or null when it has none) and returns the restored rectangle. False, with
    // nothing changed, when the ring is empty; false with the snapshot kept in the ring
    // when memory ran out half-way.
    bool PopUndo(TiledImage* work, PixelRect& restored);
    // Plain setters used when a layer's state is carried over by hand.
    void SetUndoOrigin(int32_t k, int32_t x, int32_t y) {
        undoX_[Slot(k)] = x;
        undoY_[Slot(k)] = y;
    }
    void SetUndoTop(int32_t k) { undoTop_ = Slot(k); }
    void SetUndoCount(int32_t n) { undoCount_ = n < 0 ? 0 : (n > UndoDepth ? UndoDepth : n); }

    // Makes dst an exact copy: image, thumbnail pixels, opacity, visibility, mode and
    // the whole ring with its origins, top and count. dst must be another layer. False
    // when memory ran out.
    bool CopyTo(Layer& dst) const;

    // --- Edits (callers compact and rebuild the thumbnail afterwards, except where
    //     told; false when memory ran out) ----------------------------------------------
    // Frees every tile and fills the thumbnail with the fill colour (black for add and
    // subtract layers).
    void Clear();
    // 0xFF000000 | c over the whole image when the selection is empty, else through its
    // mask.
    bool Fill(const SelectionView& selection, uint32_t c);
    // 0xFF000000 | c, or | background, over the part of the rectangle on the image.
    bool FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c);
    bool ClearRect(int32_t x, int32_t y, int32_t w, int32_t h);
    // The whole-layer edits below compact, and with thumbnail set they rebuild the
    // thumbnail too, all in one pass over the tiles (the thumbnail only when the edit
    // succeeds).
    // Afterwards pixel (x, y) holds the old (x - dx, y - dy) where that lies on the
    // image, the background elsewhere.
    bool Offset(int32_t dx, int32_t dy, bool thumbnail = false);
    bool Mirror(bool thumbnail = false);        // left-right
    bool FlipVertical(bool thumbnail = false);  // top-bottom
    bool Rotate180(bool thumbnail = false);
    bool Negative(bool thumbnail = false);  // every pixel complemented
    // The whole image replaced by the surface placed at the top left (the layer's
    // background where it does not reach, cut off beyond the layer); compacts.
    bool LoadFromSurface(const Surface& surface);

    // --- Thumbnail ----------------------------------------------------------------------
    // Redraws the part of the thumbnail that covers the image rectangle.
    void UpdateThumbnailRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void UpdateThumbnail() { UpdateThumbnailRect(0, 0, image_.Width(), image_.Height()); }

    // --- Memory figures -----------------------------------------------------------------
    // The image's tiles plus the thumbnail's pixels.
    int64_t GetImageMemory() const;
    // The tiles of the eight snapshots.
    int64_t GetUndoMemory() const;

private:
    static int32_t Slot(int32_t k) { return k & (UndoDepth - 1); }
    // Puts a finished snapshot into the next ring slot.
    void CommitSnapshot(std::unique_ptr<TiledImage> snapshot, int32_t x, int32_t y);
    // Runs edit(sums) on the image, sums gathering the thumbnail (null when the
    // thumbnail is not wanted or has no pixels), and stores the thumbnail afterwards.
    template <typename Edit>
    bool EditInOnePass(bool thumbnail, Edit edit);

    TiledImage image_;
    uint8_t visible_ = 1;
    uint8_t opacity_ = 255;
    uint8_t mode_ = lmMultiply;
    Surface thumbnail_;
    int32_t undoTop_ = 0;
    int32_t undoCount_ = 0;
    std::unique_ptr<TiledImage> undoImages_[UndoDepth];
    int32_t undoX_[UndoDepth] = {};
    int32_t undoY_[UndoDepth] = {};
    // While compactions are owed: the fill colour before the first owed change, then
    // the one after each.
    std::vector<uint32_t> passedFills_;
};

}  // namespace brisolan
