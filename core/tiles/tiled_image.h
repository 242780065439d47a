// The sparse tiled image: every layer image, undo snapshot, working copy and selection
// or coverage mask of a document lives in one.
//
// The picture is cut into 64 x 64 tiles on a fixed grid of at most 100 x 100 tiles.
// A tile is created only when something is written into it; an absent tile stands for
// a uniform value: FillColor() in an image block, 0 in a channel block. Composition
// skips absent tiles, so it costs what the painted area costs, and a layer's fill
// colour is kept equal to its blend mode's neutral colour for that reason.
//
// Two block types share the grid: TiledImage holds Surface tiles (32-bit pixels),
// TiledMask holds Plane tiles (8-bit values). They are distinct types with
// their own operations, so a 4 KB plane can never be read or written as a 16 KB
// surface. TileGrid itself only knows the grid, the size and the fill colour.
//
// Tile rules (paper pixels, origin top left, y downward):
//  - TileOf(v) = floor(v / 64), OffsetInTile(v) = v - 64 * floor(v / 64), also for
//    negative v.
//  - (tx, ty) is a valid tile index when 0 <= tx <= Width div 64 and
//    0 <= ty <= Height div 64 (and both below 100). When a side is a multiple of 64 this
//    admits one column or row of tiles wholly beyond the image edge; pixels there can be
//    written and read but are never shown or saved.
//  - A side is at most MaxBlockSide (6399), so the grid always holds every valid index.
//  - Writes at an invalid index are dropped; reads there give the absent-tile value.
//
// Rectangle operations visit a rectangle as tile parts (GetTilePart). A width or height
// below 1 does nothing; rectangles reaching beyond the grid are clipped to it before
// the parts are visited, which changes no result (those parts would be skipped).
// Operations between two blocks refuse to work on one block as both source and
// destination (they do nothing).
//
// GUI thread only, except that the whole-image edits hand rows of tiles to worker
// threads: distinct tiles of a block may be made and dropped from several threads at
// once once its slot table exists (the counts are atomic); nothing else is shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pixels/plane.h"
#include "pixels/surface.h"

namespace brisolan {

inline constexpr int32_t TileSize = 64;
inline constexpr int32_t TileGridSide = 100;
// The largest width or height of a block: Width div 64 must stay below TileGridSide.
inline constexpr int32_t MaxBlockSide = TileSize * TileGridSide - 1;

// How one mask is combined into another (selection modes, mask copies). Any other
// value combines nothing.
enum CombineMode : uint8_t {
    cmCopy = 0,      // d := s
    cmAdd = 1,       // d := min(255, d + s)
    cmAnd = 2,       // d := d AND s
    cmSubtract = 3,  // d := max(0, d - s)
};

class TiledMask;
class ThumbnailSums;

// Whether the n pixels from p all have c's red, green and blue (the alpha byte is not
// compared): the test by which compaction frees a tile.
bool PixelsHaveColor(const uint32_t* p, int32_t n, uint32_t c);

// One part of a rectangle: the piece of it that lies in one tile.
struct TilePart {
    int32_t tx;  // tile index
    int32_t ty;
    int32_t x;  // position and size inside the tile
    int32_t y;
    int32_t w;
    int32_t h;
    int32_t ox;  // offset of the part from the rectangle's origin
    int32_t oy;
};

class TileGrid {
public:
    virtual ~TileGrid();
    TileGrid(const TileGrid&) = delete;
    TileGrid& operator=(const TileGrid&) = delete;

    // --- Tile arithmetic --------------------------------------------------------------
    static int32_t TileOf(int32_t v) { return v >> 6; }  // arithmetic shift: floor
    static int32_t OffsetInTile(int32_t v) { return v & (TileSize - 1); }
    // Number of tile columns that a run of n pixels from a touches (n >= 1).
    static int32_t TileSpan(int32_t a, int32_t n);
    // Number of parts of the rectangle: 0 when w or h is below 1.
    static int64_t TileCountInRect(int32_t x, int32_t y, int32_t w, int32_t h);
    // Part k (0 <= k < TileCountInRect) of the rectangle, numbered row by row; any
    // other k gives an empty part.
    static TilePart GetTilePart(int32_t x, int32_t y, int32_t w, int32_t h, int64_t k);

    // --- Geometry ---------------------------------------------------------------------
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint32_t FillColor() const { return fillColor_; }

    // Stores the size and frees every tile (the content becomes uniform fill). A side
    // below 0 becomes 0 and a side above MaxBlockSide becomes MaxBlockSide; the result
    // is false when the size had to be changed.
    bool SetSize(int32_t w, int32_t h);
    // Sets the fill colour; present tiles keep their pixels, absent ones change with it.
    void SetFillColor(uint32_t c) { fillColor_ = c; }
    void FreeTiles();

    bool IsTileIndexValid(int32_t tx, int32_t ty) const {
        return static_cast<uint32_t>(tx) < static_cast<uint32_t>(gridCols_) &&
               static_cast<uint32_t>(ty) < static_cast<uint32_t>(gridRows_);
    }
    // True when x, y >= 0, the tile index of (x, y) is valid and the tile is present.
    bool HasTileAt(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && TileSlot(TileOf(x), TileOf(y)) != nullptr;
    }
    bool HasTile(int32_t tx, int32_t ty) const { return TileSlot(tx, ty) != nullptr; }
    int32_t TileCount() const { return tileCount_; }
    // Tiles that could not be created for lack of memory so far (their writes were
    // dropped): callers that must report a failed edit compare it before and after.
    int64_t AllocationFailures() const { return allocationFailures_; }
    // Pixel extent of the valid tile grid, (Width div 64 + 1) * 64 wide: writes beyond it
    // are dropped.
    int32_t GridPixelWidth() const { return gridCols_ * TileSize; }
    int32_t GridPixelHeight() const { return gridRows_ * TileSize; }

    // The smallest rectangle of whole tiles that holds every present tile (not clipped
    // to the image); a block without tiles gives (0, 0, 64, 64).
    void TileBounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
    // 16384 bytes for every present tile, whatever the tile kind (the memory figure).
    int64_t GetMemory() const;

protected:
    TileGrid();

    // The tile at a valid index, or null (absent or invalid index).
    Plane* TileSlot(int32_t tx, int32_t ty) const {
        if (!IsTileIndexValid(tx, ty) || !tiles_) return nullptr;
        return tiles_[static_cast<size_t>(ty) * gridCols_ + tx].get();
    }
    // Puts a new tile at a valid, empty index. The derived classes are the only callers
    // and each puts tiles of its own kind only.
    void PutTile(int32_t tx, int32_t ty, std::unique_ptr<Plane> tile);
    void NoteAllocationFailure() { ++allocationFailures_; }
    void DropTile(int32_t tx, int32_t ty);
    // Takes the tile at (tx, ty) out of the block (null when absent or invalid).
    std::unique_ptr<Plane> TakeTile(int32_t tx, int32_t ty);
    // Makes the slot table if there is none yet; false when memory ran out.
    bool MakeTable();

    // Clips a rectangle, whose pixel (px, py) lands at (dx + px - x, dy + py - y), to
    // [sx0, sx1) x [sy0, sy1) at the source and [lx0, lx1) x [ly0, ly1) at the landing,
    // in 64-bit arithmetic. False when nothing is left; otherwise x, y, w, h, dx and dy
    // describe the remaining part (positive, within int32).
    static bool ClipTransfer(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& dx,
                             int32_t& dy, int64_t sx0, int64_t sy0, int64_t sx1, int64_t sy1,
                             int64_t lx0, int64_t ly0, int64_t lx1, int64_t ly1);

    // Exchanges everything with other (a block of the same kind).
    void SwapWith(TileGrid& other) noexcept;

    // The first half of a clone of src (a block of the same kind): tiles of this block
    // at places where src has none move to places where src has one and this block has
    // none, and the rest of them are freed. Moved tiles keep their old pixels; the
    // caller overwrites every tile at a place where src has one.
    void ReuseTilesFor(const TileGrid& src);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t fillColor_ = 0x00FFFFFF;
    // The valid index range: (Width div 64) + 1 columns, (Height div 64) + 1 rows. The
    // slot table is allocated with the first tile, so an untouched block costs nothing.
    int32_t gridCols_ = 1;
    int32_t gridRows_ = 1;
    std::atomic<int32_t> tileCount_{0};
    std::atomic<int64_t> allocationFailures_{0};  // of this object; SwapWith leaves it in place
    std::unique_ptr<std::unique_ptr<Plane>[]> tiles_;
};

// An image block: Surface tiles of 32-bit pixels 0xAARRGGBB; absent tiles read FillColor().
class TiledImage : public TileGrid {
public:
    TiledImage() = default;

    // Exchanges size, fill colour and tiles with other in constant time (a layer takes
    // over an image built elsewhere without copying it).
    void Swap(TiledImage& other) noexcept { SwapWith(other); }

    // --- Tiles ------------------------------------------------------------------------
    Surface* GetTile(int32_t tx, int32_t ty) { return static_cast<Surface*>(TileSlot(tx, ty)); }
    const Surface* GetTile(int32_t tx, int32_t ty) const {
        return static_cast<const Surface*>(TileSlot(tx, ty));
    }
    // Creates a missing tile at a valid index, every pixel FillColor() (all 32 bits).
    // False for an invalid index (nothing created); true when the tile exists afterwards.
    bool EnsureTile(int32_t tx, int32_t ty) { return WritableTile(tx, ty) != nullptr; }
    bool EnsureTileAt(int32_t x, int32_t y);
    // The tile at (tx, ty), created when missing; null for an invalid index.
    Surface* WritableTile(int32_t tx, int32_t ty);
    // The tile at a valid index, created when missing without setting its pixels: the
    // caller writes all 64 x 64 of them at once. Null for an invalid index.
    Surface* TileToOverwrite(int32_t tx, int32_t ty);
    // The tile at a valid index for a writer of all its pixels on the image, created when
    // missing: with its values not set when the tile lies wholly on the image, else with
    // FillColor() (kept beyond the image edge). Null for an invalid index.
    Surface* ImageTileToWrite(int32_t tx, int32_t ty);
    // Creates every missing tile of the valid index range, filled with FillColor().
    void AllocateAllTiles();
    // Frees every tile whose pixels all have FillColor()'s red, green and blue (the
    // alpha byte is not compared).
    void Compact();
    // The same over tile columns T(x) - 1 .. T(x) + w div 64 and rows likewise.
    void CompactRect(int32_t x, int32_t y, int32_t w, int32_t h);

    // --- Pixels -----------------------------------------------------------------------
    // The stored pixel, or FillColor() where there is no tile (negative x or y included).
    uint32_t GetPixel(int32_t x, int32_t y) const {
        if (x < 0 || y < 0) return FillColor();
        const Surface* t = GetTile(TileOf(x), TileOf(y));
        return t ? t->PixelRow(OffsetInTile(y))[OffsetInTile(x)] : FillColor();
    }
    // Stores c, creating the tile; dropped at an invalid position.
    void SetPixel(int32_t x, int32_t y, uint32_t c);
    // Creates the tile and applies Surface::BlendPixel: alpha 255 stores c, lower values move
    // blue, green and red toward c through the lerp table and keep the pixel's alpha.
    void BlendPixel(int32_t x, int32_t y, uint32_t c, uint8_t alpha);
    // Clamps (x, y) into the image, reads it as GetPixel does and splits it into its
    // bytes (b the low byte, a the top byte): added to the outputs when accumulate is
    // set, else stored into them.
    void GetPixelChannels(int32_t x, int32_t y, bool accumulate, uint32_t& b, uint32_t& g,
                          uint32_t& r, uint32_t& a) const;
    // SetPixel(dx + (px - sx), dy + (py - sy), surface pixel (px, py) read clamped) for
    // every pixel of the w x h rectangle at (sx, sy) of the surface.
    void PutTTCRect(const Surface& surface, int32_t sx, int32_t sy, int32_t w, int32_t h,
                    int32_t dx, int32_t dy);
    // Frees all tiles, then creates every tile of the valid range filled with FillColor()
    // and copies into it the surface's 64 x 64 area at the tile's position (clipped).
    void LoadFromTTC(const Surface& surface);

    // --- Fills and composition onto surfaces ------------------------------------------
    // Creates the tiles and stores c (all 32 bits) in the rectangle.
    void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c);
    void Fill(uint32_t c) { FillRect(0, 0, Width(), Height(), c); }
    // Copies the rectangle into dest with its origin at (dx, dy): present tiles pixel
    // for pixel, absent tiles (valid index) as FillColor(); parts at an invalid index
    // leave dest untouched.
    void DrawRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                    int32_t dy) const;
    void DrawTo(Surface& dest, int32_t dx, int32_t dy) const {
        DrawRectTo(dest, 0, 0, Width(), Height(), dx, dy);
    }
    // The layer modes: Surface::MultiplyRectTo / AddRectTo / SubtractRectTo of every present
    // tile's part onto dest; absent tiles stand for the neutral fill and are skipped.
    void MultiplyRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                        int32_t dy, uint8_t opacity) const;
    void AddRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                   int32_t dy, uint8_t opacity) const;
    void SubtractRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                        int32_t dy, uint8_t opacity) const;
    void MultiplyTo(Surface& dest, int32_t dx, int32_t dy, uint8_t opacity) const {
        MultiplyRectTo(dest, 0, 0, Width(), Height(), dx, dy, opacity);
    }
    void AddTo(Surface& dest, int32_t dx, int32_t dy, uint8_t opacity) const {
        AddRectTo(dest, 0, 0, Width(), Height(), dx, dy, opacity);
    }
    void SubtractTo(Surface& dest, int32_t dx, int32_t dy, uint8_t opacity) const {
        SubtractRectTo(dest, 0, 0, Width(), Height(), dx, dy, opacity);
    }
    // Blends c into this image through mask (same coordinates): for every part whose
    // mask tile is present, creates the image tile and applies Surface::FillRectThroughMask.
    void FillThroughMask(const TiledMask& mask, int32_t x, int32_t y, int32_t w, int32_t h,
                         uint32_t c);

    // --- Block to block ---------------------------------------------------------------
    // Copies the rectangle into dst with its origin at (dx, dy). Present source tiles
    // are copied pixel for pixel; an absent source tile (valid index) fills its landing
    // area with this block's FillColor(), except where the destination tile is absent
    // and both fill colours are equal (it already reads the same). A destination tile is
    // created only where pixels land. Parts at an invalid source or destination index
    // are skipped. dst must be another block.
    void CopyRectTo(TiledImage& dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                    int32_t dy) const;
    void CopyTo(TiledImage& dst, int32_t dx, int32_t dy) const {
        CopyRectTo(dst, 0, 0, Width(), Height(), dx, dy);
    }
    // What CopyTo(dst, dx, dy) followed by dst.CompactRect over the landing rectangle
    // gives, with the whole tiles moved into dst rather than copied when dx and dy are
    // multiples of 64 and both fill colours are equal (else it is that copy): this block
    // loses them, and is to be freed afterwards.
    void MoveTo(TiledImage& dst, int32_t dx, int32_t dy);
    // Frees dst's tiles, gives it this block's fill colour and copies every present tile
    // whose index is valid in dst. dst keeps its own size (callers size it first). The
    // memory of dst's old tiles is reused for the copies; no tile is ever shared.
    void CloneTo(TiledImage& dst) const;
    // Makes tile (tx, ty) of this block an exact copy of src's tile there: absent when
    // src has none (or the index is invalid in src), else created and copied pixel for
    // pixel. False when the index is invalid here or the tile could not be created.
    // Done for every index, with src's fill colour, this gives what src.CloneTo(*this)
    // gives; src must be another block.
    bool CloneTileFrom(const TiledImage& src, int32_t tx, int32_t ty);
    // The first half of a clone of src done ahead: this block's tiles move to places
    // where src has a tile (keeping their old pixels) or are freed, so that cloning the
    // tiles one by one later (CloneTileFrom) reuses their memory.
    void KeepTilesFor(const TiledImage& src) {
        if (&src != this) ReuseTilesFor(src);
    }
    // Frees tile (tx, ty) when all its pixels have FillColor()'s red, green and blue, as
    // Compact does for every tile.
    void CompactTile(int32_t tx, int32_t ty);
    // CompactTile, then, when the tile is still there, adds it to sums (when given).
    void FinishTile(int32_t tx, int32_t ty, ThumbnailSums* sums);

    // --- Whole-image transforms (every tile covering the image exists afterwards;
    //     callers compact) -------------------------------------------------------------
    void FlipVertical();    // (x, y) := old (x, Height - 1 - y)
    void FlipHorizontal();  // (x, y) := old (Width - 1 - x, y)
    void Negate();          // every image pixel := its complement, all 32 bits
    // dst (x, y) := this (Width - 1 - x, Height - 1 - y). dst must be another block of
    // the same size, else nothing happens.
    void Rotate180To(TiledImage& dst) const;
    // The same for a dst without tiles and with this block's fill colour, except that a
    // tile whose source lies wholly in absent tiles stays absent: it would hold only
    // the fill colour, which it reads as already (and which compaction would drop).
    // Otherwise nothing happens.
    void Rotate180IntoEmpty(TiledImage& dst) const;

    // Whole-image edits in one pass over the tiles: each result tile is made, tested
    // for compaction and, with sums (started for this image's size and fill colour),
    // summed for the thumbnail while it is at hand. They give the pixels and tiles of
    // the reference named, followed by Compact(), at a cost that follows the present
    // tiles (the negative makes every tile of the image: the complement of the fill
    // colour is never the fill colour). False when memory ran out; the image is then as
    // it was and the sums are not to be used.
    //  - FlipVertical, FlipHorizontal, Negate (in place);
    bool FlipVerticalCompacted(ThumbnailSums* sums = nullptr) { return FlipCompacted(true, sums); }
    bool FlipHorizontalCompacted(ThumbnailSums* sums = nullptr) {
        return FlipCompacted(false, sums);
    }
    bool NegateCompacted(ThumbnailSums* sums = nullptr);
    //  - any edit of each present tile in place, edit(tile, tx, ty), which changes that
    //    tile only (the tiles of a row band run on a worker thread);
    void EditTilesCompacted(const std::function<void(Surface&, int32_t, int32_t)>& edit,
                            ThumbnailSums* sums = nullptr);
    //  - Rotate180IntoEmpty into a new block of this size and fill colour, swapped in;
    bool HalfTurnCompacted(ThumbnailSums* sums = nullptr);
    //  - CopyTo(moved, dx, dy) into a new block of this size and fill colour, swapped in
    //    (afterwards pixel (x, y) holds the old (x - dx, y - dy) where that lies on the
    //    image, the fill colour elsewhere). Offsets by whole tiles move the tiles
    //    wholly inside the image instead of copying them.
    bool OffsetCompacted(int32_t dx, int32_t dy, ThumbnailSums* sums = nullptr);

    // The whole image resampled (Surface::ResampleTo) or turned by a quarter
    // (Surface::RotateRightTo, RotateLeftTo) into dst, which must be another block
    // without tiles, with this block's fill colour and of the result's size (turned:
    // Height() x Width()); otherwise nothing happens and the result is false. dst ends
    // exactly as loading it from the resampled or turned surface of this image
    // (LoadFromTTC) and compacting it leaves it, tile by tile: a tile whose samples
    // lie wholly in absent tiles is never made. With sums (started for dst's size and
    // fill colour) each tile made is summed for dst's thumbnail as well.
    bool ResampleInto(TiledImage& dst, ThumbnailSums* sums = nullptr) const;
    bool QuarterTurnInto(TiledImage& dst, bool clockwise, ThumbnailSums* sums = nullptr) const;

    // --- Thumbnails -------------------------------------------------------------------
    // Recomputes the thumb pixels of columns x0..x0 + wA and rows y0..y0 + hA (both ends
    // included, clipped to thumb) as box means of the image.
    void RenderThumbnailRect(Surface& thumb, int32_t x0, int32_t y0, int32_t wA, int32_t hA) const;
    void RenderThumbnail(Surface& thumb) const {
        RenderThumbnailRect(thumb, 0, 0, thumb.Width(), thumb.Height());
    }

    // Dabs and spans (tiled_dab.cpp)
    //
    // Paper coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1), so a dab on a pixel
    // centre is passed as index + 0.5. Dabs with a radius above MaxDabRadius, or with a
    // non-finite argument, draw nothing (no brush comes near; they only come from damaged
    // data).
    static constexpr float MaxDabRadius = 8192.0f;
    // The largest box half-size of DrawBlurDab; larger values are clamped to it so that
    // the 32-bit channel sums of the box mean stay exact.
    static constexpr int32_t MaxBlurHalfSize = 2047;

    // Blends a disc of radius r centred at (cx, cy) in colour (0x00RRGGBB, drawn with
    // alpha 255) at opacity alpha (0..1). Coverage is decided by the four corners of each
    // pixel, 4 x 4 samples on edge pixels; soft (only for r >= 3) fades the opacity from
    // the centre, measured at each pixel's top-left corner. Creates the tiles it touches.
    void DrawDab(uint32_t color, bool soft, float cx, float cy, float r, float alpha);
    // Blends the (2k+1) x (2k+1) box mean of source (clamped reads; k 0 counts as 1) into
    // this block under a soft disc of radius r; only pixels wholly inside the disc change.
    // source must be another block.
    void DrawBlurDab(const TiledImage& source, int32_t k, float cx, float cy, float r);
    // Writes into every dest pixel of the rectangle a 3 x 3 blur of this block whose
    // strength is the mask value there: mask 0 or 1 copies this block's pixel, 31 and
    // more give the plain box mean (alpha 255). dest must be another block.
    void BlurThroughMask(TiledImage& dest, const TiledMask& mask, int32_t x, int32_t y, int32_t w,
                         int32_t h) const;

private:
    // Creates every tile that holds a pixel of the image (columns 0..T(Width - 1));
    // false when one of them could not be created.
    bool EnsureImageTiles();
    // Makes the absent tile at a valid index; with fill, every pixel FillColor().
    Surface* NewTile(int32_t tx, int32_t ty, bool fill);
    // FlipVerticalCompacted (vertical) or FlipHorizontalCompacted.
    bool FlipCompacted(bool vertical, ThumbnailSums* sums);
    // Rotate180To, with skipAbsent as Rotate180IntoEmpty; with compact set each tile
    // made is compacted at once and then summed into sums (when given).
    void HalfTurnTo(TiledImage& dst, bool skipAbsent, bool compact = false,
                    ThumbnailSums* sums = nullptr) const;
};

// The box sums behind a whole thumbnail (TiledImage::RenderThumbnail), gathered tile by
// tile while an edit writes the tiles, so that the edit reads each tile once and no
// pass over the image follows it. The sums start as if every tile were absent (the
// fill colour everywhere); AddTile puts a present tile's pixels in place of the fill
// colour in the sample windows it meets. The sums are exact integers, so the order of
// the tiles, and which copy gathers which of them (Merge), change nothing: WriteTo
// stores the bytes that RenderThumbnail stores.
class ThumbnailSums {
public:
    // For thumb's size and an image of width x height that reads fill where it has no
    // tile. False, with nothing to gather, for an image or thumbnail without pixels.
    bool Start(int32_t width, int32_t height, uint32_t fill, const Surface& thumb) {
        return Start(width, height, fill, thumb.Width(), thumb.Height());
    }
    // The same for a thumbnail of thumbWidth x thumbHeight.
    bool Start(int32_t width, int32_t height, uint32_t fill, int32_t thumbWidth,
               int32_t thumbHeight);
    bool Started() const { return !sums_.empty(); }
    // Sums started alike with nothing gathered: a worker's share, merged afterwards.
    ThumbnailSums Share() const;
    // Tile (tx, ty) holds these pixels instead of the fill colour: its part on the image
    // counts (a tile wholly beyond the image edge adds nothing).
    void AddTile(int32_t tx, int32_t ty, const Surface& tile);
    // Adds what other, started alike, gathered.
    void Merge(const ThumbnailSums& other);
    // The means into thumb, which has the size Start was given.
    void WriteTo(Surface& thumb) const;

private:
    // Samples of one axis of one thumbnail pixel: positions lo..hi once each, and the
    // image's last position another `extra` times (the reads are clamped to the image).
    struct Window {
        int32_t lo, hi, extra;
    };
    int32_t width_ = 0, height_ = 0, thumbWidth_ = 0;
    uint32_t fill_ = 0;
    uint64_t count_ = 0;  // samples per window
    std::vector<Window> columns_, rows_;
    // Per tile column (row): the windows that meet it, first and one past the last.
    std::vector<int32_t> columnFirst_, columnEnd_, rowFirst_, rowEnd_;
    // Per thumbnail pixel, blue, green, red and alpha: what the tiles added differ by
    // from the fill colour, modulo 2^64.
    std::vector<uint64_t> sums_;
};

// A channel block: Plane tiles of 8-bit values; absent tiles read 0 and FillColor()
// is not used.
// Where the values of a mask rose while the log was attached to it (TiledMask::
// SetRiseLog): per row the hull of the columns that rose. The stroke code reads it to
// rebuild and recompose only the pixels whose coverage changed.
class RiseLog {
public:
    void Clear() { rows_.clear(); }
    bool Empty() const { return rows_.empty(); }
    // Notes that columns x0..x1 (x0 <= x1) of row y rose.
    void Add(int32_t y, int32_t x0, int32_t x1) {
        const size_t k = static_cast<size_t>(static_cast<uint32_t>(y - top_));
        if (k >= rows_.size()) {
            AddRow(y, x0, x1);
            return;
        }
        if (x0 < rows_[k].lo) rows_[k].lo = x0;
        if (x1 > rows_[k].hi) rows_[k].hi = x1;
    }
    // The rows Top() .. Top() + RowCount() - 1; a row where nothing rose has Lo > Hi.
    int32_t Top() const { return top_; }
    int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
    int32_t Lo(int32_t k) const { return rows_[static_cast<size_t>(k)].lo; }
    int32_t Hi(int32_t k) const { return rows_[static_cast<size_t>(k)].hi; }

private:
    struct Span {
        int32_t lo, hi;
    };
    // Add for a row outside the rows held so far.
    void AddRow(int32_t y, int32_t x0, int32_t x1);
    int32_t top_ = 0;
    std::vector<Span> rows_;  // capacity kept between segments
};

class TiledMask : public TileGrid {
public:
    TiledMask() = default;

    // --- Tiles ------------------------------------------------------------------------
    Plane* GetTile(int32_t tx, int32_t ty) { return TileSlot(tx, ty); }
    const Plane* GetTile(int32_t tx, int32_t ty) const { return TileSlot(tx, ty); }
    // Creates a missing tile (all 0) at a valid index; false for an invalid index.
    bool EnsureChannelTile(int32_t tx, int32_t ty) { return WritableTile(tx, ty) != nullptr; }
    bool EnsureChannelTileAt(int32_t x, int32_t y);
    // The tile at (tx, ty), created when missing; null for an invalid index.
    Plane* WritableTile(int32_t tx, int32_t ty);

    // --- Values -----------------------------------------------------------------------
    // The value, or 0 where there is no tile (negative x or y included).
    uint8_t GetChannelValue(int32_t x, int32_t y) const {
        if (x < 0 || y < 0) return 0;
        const Plane* t = GetTile(TileOf(x), TileOf(y));
        return t ? t->Row(OffsetInTile(y))[OffsetInTile(x)] : 0;
    }
    // Creates the tile (valid index only) and applies Plane::BlendValue: alpha 255
    // stores v, lower values move toward v through the lerp table.
    void BlendChannelValue(int32_t x, int32_t y, uint8_t v, uint8_t alpha);
    // Creates the tiles and sets the rectangle's values to v.
    void FillChannelRect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t v);
    // The whole image; every tile of the image exists afterwards, also for v = 0.
    void FillChannel(uint8_t v) { FillChannelRect(0, 0, Width(), Height(), v); }

    // --- Block to block ---------------------------------------------------------------
    // Combines the rectangle into dst at (dx, dy) by mode (CombineMode; other values do
    // nothing). A present source tile creates the destination tile (0) and is combined
    // into it; an absent source tile counts as 0: copy and AND clear the area of a
    // present destination tile, add and subtract change nothing. dst must be another
    // block.
    void CombineChannelRect(TiledMask& dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                            int32_t dy, uint8_t mode) const;
    void CombineChannel(TiledMask& dst, int32_t dx, int32_t dy, uint8_t mode) const {
        CombineChannelRect(dst, 0, 0, Width(), Height(), dx, dy, mode);
    }
    // Frees dst's tiles and copies every present tile whose index is valid in dst.
    void CloneTo(TiledMask& dst) const;

    // --- Thumbnails -------------------------------------------------------------------
    // Like TiledImage::RenderThumbnailRect, from the values (not clamped: positions
    // beyond the image read the tile there or 0), as opaque grey pixels.
    void RenderChannelThumbnail(Surface& thumb, int32_t x0, int32_t y0, int32_t wA,
                                int32_t hA) const;

    // Dabs and spans (tiled_dab.cpp)
    //
    // Coverage writes keep the maximum: a value only ever rises, and a tile is created
    // only where a value rises. Coordinates as in TiledImage::DrawDab.
    static constexpr float MaxDabRadius = TiledImage::MaxDabRadius;
    // Spans with an end beyond this (any int32 pixel coordinate) draw nothing.
    static constexpr float MaxSpanEnd = 2147483648.0f;

    // While a log is attached (null detaches it), the dabs and spans below note in it
    // every value they raise.
    void SetRiseLog(RiseLog* log) { riseLog_ = log; }
    RiseLog* GetRiseLog() const { return riseLog_; }

    // Raises the mask under a disc of radius r at (cx, cy) to value * alpha, 5 x 5
    // samples on edge pixels (on every pixel of the box when r <= 3); soft fades it from
    // the centre.
    void DrawChannelDab(uint8_t value, float cx, float cy, float r, float alpha, bool soft);
    // Raises row y between x = a and x = b (a <= b) to value * alpha, the end pixels
    // covered in steps of 1/64 pixel.
    void DrawChannelSpanH(int32_t y, uint8_t value, float a, float b, float alpha);
    // The same along column x between y = a and y = b.
    void DrawChannelSpanV(int32_t x, uint8_t value, float a, float b, float alpha);

    // Mask geometry (tiled_geometry.cpp)

    // Rasterises the closed polygon of n points into the mask with value 255,
    // anti-aliased, keeping the maximum (nothing is cleared first). The points are read
    // only; fewer than three distinct consecutive points draw nothing.
    void FillPolygon(const IntPoint* points, int32_t n);
    // Where the edge (x1, y1)-(x2, y2) crosses the horizontal line at height Y (ends
    // included; never for a horizontal edge): the crossing x, whether the edge is flat
    // (|dx| >= |dy|) and its slope |dx / dy|.
    static bool EdgeCrossingAtY(float x1, float y1, float x2, float y2, float Y, float& x,
                                bool& flat, float& slope);
    // The same for the vertical line at X: the crossing y, the same flat flag and the
    // slope |dy / dx|.
    static bool EdgeCrossingAtX(float x1, float y1, float x2, float y2, float X, float& y,
                                bool& flat, float& slope);
    // Morphology of a hard mask into dst, another block of the same size (else nothing
    // happens); only the exact value 255 counts as set. Grow and shrink write every
    // position of the image (every tile exists afterwards).
    void DilateTo(TiledMask& dst) const;  // grown by one pixel (3 x 3)
    void ErodeTo(TiledMask& dst) const;   // shrunk by one pixel; outside reads 0
    // dst := this mask with ramps written along its stair steps.
    void SmoothEdgesTo(TiledMask& dst) const;

private:
    // Makes the absent tile at a valid index; with clear, every value 0, else the
    // caller writes all of them at once.
    Plane* NewTile(int32_t tx, int32_t ty, bool clear);

    RiseLog* riseLog_ = nullptr;
};

}  // namespace brisolan
