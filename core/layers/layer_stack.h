// LayerStack: the layer stack of one paper (up to MaxLayers layers over a paper colour),
// the current layer, and every operation that the edit commands, the layer window and
// the event application perform on layers. It owns WorkingCopies, the cache of working
// copies: while a stroke is in progress the brush paints into the working copy of its
// layer and a coverage mask beside it, and the layer image changes only when the
// stroke ends. Outside strokes every cached working copy equals its layer.
//
// The stack never composes, repaints or records events: its callers recompose the
// paper and write the records.
//
// Layer indices come from records as bytes: every operation that takes one does
// nothing (false, an empty rectangle, null or 0) unless 0 <= i <= LastIndex(). Mode
// bytes above lmAlpha are ignored the same way (the program never writes one).
//
// Layer edits follow one pattern: Acquire a working copy for the layer, change the
// layer, Store it into the working copy, AfterLayerChange (compact both, rebuild the
// thumbnail). A cache miss means the layer has no working copy, never another layer's:
// Store, AfterLayerChange, Undo and SetPinned then touch only the layer, so one layer's
// pixels can never reach another layer's working copy and from there be committed into
// the wrong layer by a stroke.
//
// Restructuring (delete, move, merge, combine) renumbers layers under the working-copy
// keys, and the whole-paper transforms change pixels under a stroke's working copy, so
// both are refused while a stroke holds a pinned working copy; the callers refuse such
// commands before recording them (IsStrokeOpen). Adding and duplicating put the new
// layer on top and are allowed: no index changes, and Reset keeps pinned slots.
//
// Running out of memory at an edit (std::bad_alloc, or a tile the block could not
// create) is reported as false, never a crash: merges, snapshots, offsets, rotations and
// duplicates then change nothing, other edits may stop half-way (the caller's undo
// snapshot covers them), and a working copy that may differ from its layer is dropped.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "layers/layer.h"
#include "layers/selection.h"
#include "pixels/surface.h"
#include "tiles/tiled_image.h"

namespace brisolan {

inline constexpr int32_t MaxLayers = 24;
inline constexpr int32_t WorkingCopySlots = 4;

// A layer's working copy as the stroke code sees it: the copy of the layer image that
// the brush paints into and the coverage mask beside it; both null when the layer has
// no working copy.
struct WorkingCopy {
    TiledImage* image = nullptr;
    TiledMask* mask = nullptr;
    explicit operator bool() const { return image != nullptr; }
};

// The cache of working copies: up to four slots (one per painting member of a shared
// canvas; one offline), each a copy of a layer image plus an 8-bit coverage mask, keyed
// by layer index. Only the first SlotCount() slots take part in lookups and reuse.
//
// A copy is made lazily, tile by tile: Acquire and Store (of a slot no stroke holds)
// only note which tiles of the layer are still to be copied, and a tile is copied
// from the layer when it is first needed. FindImage and Find copy every tile still
// pending, so what they return is a complete copy, as before; the stroke code, which
// only ever touches the area around its dabs, asks for the copy unprepared
// (FindUnprepared) and has each area copied before it reads or writes it (Prepare).
// A layer switch therefore costs what its strokes touch, not the layer's size.
class WorkingCopies {
public:
    WorkingCopies();
    ~WorkingCopies();
    WorkingCopies(const WorkingCopies&) = delete;
    WorkingCopies& operator=(const WorkingCopies&) = delete;

    // Every slot forgets its layer and shrinks to 4 x 4, except a pinned one: a stroke
    // in progress keeps its working copy. Stamps stay, so the reuse order survives.
    void Reset();
    // Makes sure a slot holds a working copy of image under key: a hit does nothing (and
    // keeps its stamp); otherwise the unpinned slot filled longest ago (lower slot
    // first on equal stamps) receives a copy of the image and an all-0 mask (absent
    // tiles read 0). False when every slot is pinned: nothing is cached then.
    bool Acquire(int32_t key, const TiledImage& image);
    // Copies the layer image into the key's working copy; nothing on a miss. False when
    // memory ran out: the working copy is dropped then.
    bool Store(int32_t key, const TiledImage& image);
    // The key's slot among the first SlotCount(), or -1.
    int32_t FindSlot(int32_t key) const;
    // The key's working copy (every tile copied first) and coverage mask, or null on a
    // miss or when memory ran out while copying (the copy is dropped then).
    TiledImage* FindImage(int32_t key);
    TiledMask* FindChannel(int32_t key);
    WorkingCopy Find(int32_t key);
    // The key's working copy with tiles that may still be pending: a pending tile reads
    // as absent or as stale pixels until Prepare covers it. Null on a miss.
    WorkingCopy FindUnprepared(int32_t key);
    // Copies the pending tiles that the rectangle touches (clipped to the grid). True on
    // a miss or when nothing is pending; false when memory ran out (the copy is dropped).
    bool Prepare(int32_t key, int32_t x, int32_t y, int32_t w, int32_t h);
    // Copies every pending tile of the key's working copy; as Prepare.
    bool PrepareAll(int32_t key);
    // Tiles of the key's working copy not copied yet (0 on a miss), for tests.
    int32_t PendingTiles(int32_t key) const;
    // Compacts the key's working copy where it is copied already (TiledImage::Compact);
    // nothing on a miss.
    void Compact(int32_t key);
    // The same over the tiles the rectangle touches (clipped to the grid).
    void CompactRect(int32_t key, int32_t x, int32_t y, int32_t w, int32_t h);
    // Drops the key's working copy, pinned or not: used when an update of it failed
    // half-way, so that a copy unequal to its layer is never committed.
    void Forget(int32_t key);
    // Pins or unpins the key's slot; nothing on a miss.
    void SetPinned(int32_t key, bool b);
    // 1..4; other values are ignored.
    void SetSlotCount(int32_t n);
    int32_t SlotCount() const { return slotCount_; }
    // True while any slot in use is pinned (a stroke is in progress).
    bool AnyPinned() const;
    // The tiles of the working images of the slots in use (masks are not counted).
    int64_t GetMemory() const;

    // Slot state, for tests and diagnostics.
    int32_t Key(int32_t slot) const { return keys_[slot]; }
    int64_t Stamp(int32_t slot) const { return stamps_[slot]; }
    bool Pinned(int32_t slot) const { return pinned_[slot] != 0; }

private:
    // Notes every tile of source (valid in the slot's image too) as pending and frees
    // the slot's image tiles; the image takes source's fill colour.
    void MarkPending(int32_t slot, const TiledImage& source);
    void ClearPending(int32_t slot);
    // Copies pending tile (tx, ty) of a slot; false when memory ran out.
    bool CopyPending(int32_t slot, int32_t tx, int32_t ty);
    // Frees a slot (pinned or not), as Forget does.
    void Drop(int32_t slot);

    int64_t useCounter_ = 0;  // the next stamp; never reset
    int64_t stamps_[WorkingCopySlots];
    int32_t slotCount_ = 1;
    TiledImage workImages_[WorkingCopySlots];
    TiledMask workMasks_[WorkingCopySlots];
    int32_t keys_[WorkingCopySlots];
    uint8_t pinned_[WorkingCopySlots];
    // The layer image each slot copies from, and which of its tiles (row by row over
    // TileGridSide columns) are still to be copied.
    const TiledImage* sources_[WorkingCopySlots] = {};
    std::unique_ptr<uint8_t[]> pending_[WorkingCopySlots];
    int32_t pendingCount_[WorkingCopySlots] = {};
};

class LayerStack {
public:
    // Paper colour white, one cleared multiply layer sized w x h, current and cached.
    LayerStack(int32_t w, int32_t h);
    ~LayerStack();
    LayerStack(const LayerStack&) = delete;
    LayerStack& operator=(const LayerStack&) = delete;

    // --- Queries ------------------------------------------------------------------------
    uint32_t PaperColor() const { return paperColor_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t LastIndex() const { return lastIndex_; }
    int32_t CurrentIndex() const { return currentIndex_; }
    bool IsValidIndex(int32_t i) const { return i >= 0 && i <= lastIndex_; }
    WorkingCopies& Flow() { return flow_; }
    const WorkingCopies& Flow() const { return flow_; }
    // True while a stroke holds a pinned working copy: restructuring is refused then.
    bool IsStrokeOpen() const { return flow_.AnyPinned(); }

    Layer* GetLayer(int32_t i);
    const Layer* GetLayer(int32_t i) const;
    TiledImage* GetLayerImage(int32_t i);
    uint8_t GetLayerMode(int32_t i) const;
    uint8_t GetLayerOpacity(int32_t i) const;
    uint8_t GetLayerVisible(int32_t i) const;
    const Surface* GetLayerThumbnail(int32_t i) const;
    // The layer's working copy and coverage mask, or null when it has none.
    TiledImage* GetWorkImage(int32_t i);
    TiledMask* GetWorkMask(int32_t i);
    WorkingCopy GetWorkingCopy(int32_t i);
    // For the stroke code: the working copy with tiles possibly pending, and the
    // copying of the pending tiles of an area before it is touched (WorkingCopies).
    WorkingCopy GetStrokeCopy(int32_t i);
    bool PrepareWork(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h);
    bool PrepareAllWork(int32_t i);

    bool CanAddLayer() const { return lastIndex_ <= MaxLayers - 2; }
    bool CanDeleteLayer() const { return lastIndex_ > 0; }
    bool CanMergeDown(int32_t i) const { return i >= 1 && i <= lastIndex_; }
    // count := visible layers, first := the lowest visible one, mode := its mode; true
    // when count >= 2, every visible layer has that mode and it is not lmAlpha (which
    // has no neutral colour to combine on).
    bool CanCombineVisible(uint8_t& mode, int32_t& first, int32_t& count) const;
    bool CanUndo(int32_t i) const;
    // Layer images, thumbnails and working copies; undo snapshots.
    int64_t GetImageMemory() const;
    int64_t GetUndoMemory() const;
    // While set (the paper's previews are off), edits leave the thumbnails alone;
    // clearing it rebuilds every thumbnail.
    bool ThumbnailsOff() const { return thumbnailsOff_; }
    void SetThumbnailsOff(bool off);

    // --- Current layer, stack and properties --------------------------------------------
    // Stores the paper size only; the paper resizes each layer itself.
    void SetSize(int32_t w, int32_t h);
    // Caches layer i's working copy (when a slot is free and memory allows) and makes
    // it current.
    void SetCurrent(int32_t i);
    // A new cleared layer of the mode on top, current. False when the stack is full,
    // the mode byte is no mode, or memory ran out.
    bool AddLayer(uint8_t mode);
    // A complete copy of layer i (image, thumbnail, opacity, visibility, mode, undo
    // ring) on top, current.
    bool DuplicateLayer(int32_t i);
    // Removes layer i; the layers above move down one place. The layer now at i (or the
    // new top when i was the top) becomes current.
    bool DeleteLayer(int32_t i);
    // Moves layer from to place to; the layers between shift by one; it is current.
    bool MoveLayer(int32_t from, int32_t to);
    // Composes layer i onto layer i - 1 by its mode and opacity (an lmAlpha layer adds
    // nothing) and removes it; the lower layer keeps its mode, opacity, visibility and
    // ring, and becomes current.
    bool MergeDown(int32_t i);
    // Merges every visible layer into the lowest visible one, which ends at opacity
    // 255; hidden layers keep their order; layer 0 becomes current.
    bool CombineVisible();
    void SetLayerVisible(int32_t i, uint8_t b);
    // Layer i visible: all shown, then i hidden; hidden: all hidden, then i shown.
    void ToggleSolo(int32_t i);
    void SetLayerOpacity(int32_t i, uint8_t v);
    void ChangeLayerOpacity(int32_t i, uint8_t v) { SetLayerOpacity(i, v); }
    // The new mode's background becomes the fill colour; any working copy of the layer
    // is refreshed so that it carries the new fill colour too. While a stroke holds the
    // layer's working copy (on a shared canvas another member may change the mode of
    // any layer), that copy holds the stroke so far: it is converted as the layer is,
    // both keeping every pixel and tile (Layer::SetModeKeepingTiles), and the layer
    // makes the compactions it owes when the stroke ends (FinishStroke). The stroke
    // therefore ends exactly as if the change had come after it.
    bool SetLayerMode(int32_t i, uint8_t m);
    void SetPaperColor(uint32_t c) { paperColor_ = c; }
    // The end of a stroke on layer i, after its commit: the working copy is unpinned,
    // and mode changes made in the stroke's course are settled.
    void FinishStroke(int32_t i);
    // The compactions layer i owes for mode changes made while a stroke held it
    // (Layer::SettleModeChanges); nothing while a stroke still holds it.
    void SettleModeChanges(int32_t i);

    // --- Layer edits (the edit pattern; false only for an invalid index or when memory
    //     ran out) -----------------------------------------------------------------------
    // area, when given, holds every pixel the selection covers: the upkeep after the
    // fill covers only that.
    bool FillLayer(const SelectionView& slot, int32_t i, uint32_t c,
                   const PixelRect* area = nullptr);
    bool ClearLayer(const SelectionView& slot, int32_t i);
    bool FlipLayerVertical(int32_t i);
    bool MirrorLayer(int32_t i);
    bool NegativeLayer(int32_t i);
    bool RotateLayer180(int32_t i);
    bool OffsetLayer(int32_t i, int32_t dx, int32_t dy);
    bool ClearLayerRect(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h);
    bool FillLayerRect(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c);
    // Rasterises the polygon into sel's current slot (replacing its mask), fills the
    // layer through it with c (or the layer's background) and empties that slot again.
    bool ClearLayerPolygon(int32_t i, SelectionSlots& sel, const IntPoint* points, int32_t n);
    bool FillLayerPolygon(int32_t i, SelectionSlots& sel, const IntPoint* points, int32_t n,
                          uint32_t c);
    // The layer's whole image rebuilt from the bitmap placed at the top left: where the
    // bitmap does not reach the layer shows its background, what lies beyond the layer
    // is cut off. The bitmap comes opaque from the clipboard (DisplaySurface::CopyFromDC).
    bool PasteBitmap(int32_t i, const Surface& bitmap);
    // After a layer changed: its working copy (if any) and image compacted, its whole
    // thumbnail rebuilt.
    void AfterLayerChange(int32_t i);

    // --- Whole-paper transforms: every visible layer, no undo (callers clear it) --------
    bool FlipVisibleVertical();
    bool MirrorVisible();
    bool NegativeVisible();
    bool RotateVisible180();
    // Empties the cache (pinned slots stay), compacts the current layer and caches it
    // again; after the paper resized or resampled every layer.
    void ResetWorkCopies();

    // --- Undo ---------------------------------------------------------------------------
    bool PushUndoAll(int32_t i);
    bool PushUndoRect(int32_t i, int32_t x, int32_t y, int32_t w, int32_t h);
    // Restores layer i's newest snapshot into the layer and its working copy and returns
    // the restored rectangle; (0, 0, 0, 0) when there is nothing to undo, or when memory
    // ran out (then *outOfMemory is set, the snapshot stays in the ring and the layer
    // may be partly restored).
    PixelRect Undo(int32_t i, bool* outOfMemory = nullptr);
    void ClearAllUndo();
    void ClearLayerUndo(int32_t i);

private:
    // A new layer of the mode, sized to the paper and cleared, in slot i.
    void CreateLayerAt(int32_t i, uint8_t mode);
    // What of the upkeep after an edit the layer operation does itself when it succeeds
    // (the Layer edits documented so): the upkeep skips that second pass.
    enum class OpUpkeep { None, Compacts, CompactsAndThumbnail };
    // Runs op(layer) on a valid layer with the edit pattern around it. area: where the
    // operation can change the layer, when it knows (the upkeep then covers only that);
    // the whole layer when null.
    template <typename Op>
    bool EditLayer(int32_t i, Op op, OpUpkeep done = OpUpkeep::None,
                   const PixelRect* area = nullptr);
    // AfterLayerChange, with the layer's compaction and thumbnail optional, over the
    // area when given.
    void AfterChange(int32_t i, bool compactLayer, const PixelRect* area = nullptr,
                     bool thumbnail = true);
    template <typename Op>
    bool TransformVisible(Op op);
    // Frees layer i and moves the layers above it down one place (by ownership).
    void RemoveSlot(int32_t i);
    // The restructuring epilogue: empty the cache and cache the new current layer.
    void ResetAndSetCurrent(int32_t i);
    // Whether a stroke in progress holds layer i's working copy (pinned).
    bool HeldByStroke(int32_t i) const;
    // SetLayerMode for a layer a stroke holds, whose working copy is complete.
    bool SetModeUnderStroke(int32_t i, uint8_t m);
    // Redraws the part of the layer's thumbnail over the rectangle (the whole layer
    // when none), unless thumbnails are off.
    void RefreshThumbnail(Layer& layer, const PixelRect& r);
    void RefreshThumbnail(Layer& layer);

    uint32_t paperColor_ = 0x00FFFFFF;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t lastIndex_ = 0;
    int32_t currentIndex_ = 0;
    bool thumbnailsOff_ = false;
    WorkingCopies flow_;
    std::unique_ptr<Layer> layers_[MaxLayers];
};

}  // namespace brisolan
