/*
 * Stores images and 8-bit channels as sparse grids of 64-pixel square tiles. An absent tile reads
 * as the block's fill colour for images, and as 0 for channels, whose new tiles also start at 0.
 * TBlock keeps the grid size, the tile array and the tile count. TBlockImage and TBlockChannel
 * create tiles on first write through WritableTile, and Compact drops image tiles that are uniform
 * in the fill colour. Rectangle operations first clip with ClipTransfer; ForEachPart then cuts the
 * source rectangle along tile edges, and block-to-block transfers split each part with
 * ForEachLanding over the destination tiles it straddles.
 */
#include "block.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "numeric.h"

namespace brisolan {

namespace {

// Bytes of one 32-bit-per-pixel tile. GetMemory charges each present tile this much, and the image
// CloneTo copies this many bytes per tile.
constexpr int64_t kTileMemory = int64_t{TileSize} * TileSize * 4;
// Bounds for a side of a transfer that is not limited (reads that clamp).
constexpr int64_t kUnbounded = int64_t{1} << 40;

// Visits the parts of a rectangle that lies at non-negative coordinates inside a tile
// grid (w, h >= 1), row by row, as GetTilePart numbers them.
template <class Fn>
void ForEachPart(int32_t x, int32_t y, int32_t w, int32_t h, Fn&& fn) {
    assert(x >= 0 && y >= 0 && w >= 1 && h >= 1);
    // tx0..tx1 and ty0..ty1 are the tile columns and rows the rectangle touches. Each part is the
    // rectangle cut to one tile, given in tile-local coordinates plus its offset inside the
    // rectangle. Example: x = 60, w = 10 gives two parts: local x 60, width 4 at offset 0, then
    // local x 0, width 6 at offset 4.
    const int32_t tx0 = TBlock::TileOf(x), tx1 = TBlock::TileOf(x + w - 1);
    const int32_t ty0 = TBlock::TileOf(y), ty1 = TBlock::TileOf(y + h - 1);
    for (int32_t ty = ty0; ty <= ty1; ++ty) {
        // top and bottom clip the rectangle to this tile row, with bottom exclusive; left and
        // right below do the same for the column.
        const int32_t top = std::max(y, ty * TileSize);
        const int32_t bottom = std::min(y + h, (ty + 1) * TileSize);
        for (int32_t tx = tx0; tx <= tx1; ++tx) {
            const int32_t left = std::max(x, tx * TileSize);
            const int32_t right = std::min(x + w, (tx + 1) * TileSize);
            fn(TTilePart{tx, ty, left - tx * TileSize, top - ty * TileSize, right - left,
                         bottom - top, left - x, top - y});
        }
    }
}

// The area where a w x h part lands at (lx, ly) >= 0 in a destination grid: up to two by
// two destination tiles. Calls fn(tx, ty, ax, ay, aw, ah, sx, sy) for every tile that
// receives a non-empty area (ax, ay, aw, ah) inside it; (sx, sy) is where that area
// starts inside the part. An aligned part lands in one tile only.
template <class Fn>
void ForEachLanding(int32_t lx, int32_t ly, int32_t w, int32_t h, Fn&& fn) {
    // ox and oy place the part inside its first destination tile, and ni or nj become 2 when the
    // part runs past that tile's right or bottom edge. Example: lx = 70, w = 64 gives ox = 6, tx =
    // 1 and ni = 2. The first landing takes 58 columns at ax = 6 from sx = 0, and the second takes
    // 6 columns at ax = 0 from sx = 58.
    const int32_t ox = TBlock::OffsetInTile(lx), oy = TBlock::OffsetInTile(ly);
    const int32_t tx = TBlock::TileOf(lx), ty = TBlock::TileOf(ly);
    const int32_t ni = ox + w > TileSize ? 2 : 1;
    const int32_t nj = oy + h > TileSize ? 2 : 1;
    for (int32_t j = 0; j < nj; ++j) {
        // The second row starts at the destination tile's top edge and at part row TileSize - oy.
        // ah caps the height by both the tile and what is left of the part; the columns below
        // follow the same rule.
        const int32_t ay = j == 0 ? oy : 0;
        const int32_t sy = j == 0 ? 0 : TileSize - oy;
        const int32_t ah = std::min(TileSize - ay, h - sy);
        for (int32_t i = 0; i < ni; ++i) {
            const int32_t ax = i == 0 ? ox : 0;
            const int32_t sx = i == 0 ? 0 : TileSize - ox;
            const int32_t aw = std::min(TileSize - ax, w - sx);
            fn(tx + i, ty + j, ax, ay, aw, ah, sx, sy);
        }
    }
}

int32_t ClampCoord(int64_t v, int32_t size) {
    // Clamp into 0..size - 1; an empty side gives -1, which reads as absent.
    if (v > size - 1) v = size - 1;
    // With size 0 the first test already turns any v >= 0 into -1, so every input gives -1. With
    // size 64, 70 gives 63 and -3 gives 0.
    if (v < 0) v = size < 1 ? -1 : 0;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TBlock

TBlock::TBlock() = default;
TBlock::~TBlock() = default;

// Exchanges every field, tile array included, so the two blocks trade size, fill colour and tiles
// without copying a pixel.
void TBlock::SwapWith(TBlock& other) noexcept {
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(fillColor, other.fillColor);
    std::swap(gridCols, other.gridCols);
    std::swap(gridRows, other.gridRows);
    std::swap(tileCount, other.tileCount);
    std::swap(tiles, other.tiles);
}

// Counts the tile columns or rows that the span a..a+n-1 touches; the shift by 6 acts as floor
// division by the tile side, also for negative a. Example: a = 60, n = 10 ends at 69, in tile 1,
// and starts in tile 0, giving 2.
int32_t TBlock::TileSpan(int32_t a, int32_t n) {
    const int64_t last = int64_t{a} + n - 1;
    return static_cast<int32_t>((last >> 6) - (int64_t{a} >> 6) + 1);
}

// The number of parts that ForEachPart and GetTilePart produce for the rectangle, computed in 64
// bits; it is 0 when either side is empty.
int64_t TBlock::TileCountInRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return 0;
    return int64_t{TileSpan(x, w)} * TileSpan(y, h);
}

// Builds the k-th part in row-major order without walking the earlier parts. i and j pick the tile
// column and row; side then trims the first tile by the start offset and the last by the end
// remainder, and computes the offset inside the rectangle. An out-of-range k gives a default
// TTilePart. Example: x = 60, w = 70 spans 3 columns; k = 2 is the last, where r = 130 & 63 = 2
// gives length 2, and its offset is (64 - 60) + 64 = 68.
TTilePart TBlock::GetTilePart(int32_t x, int32_t y, int32_t w, int32_t h, int64_t k) {
    if (k < 0 || k >= TileCountInRect(x, y, w, h)) return TTilePart{};
    const int32_t nx = TileSpan(x, w), ny = TileSpan(y, h);
    const int32_t i = static_cast<int32_t>(k % nx), j = static_cast<int32_t>(k / nx);
    TTilePart p{TileOf(x) + i, TileOf(y) + j, 0, 0, TileSize, TileSize, 0, 0};
    const auto side = [](int32_t a, int32_t n, int32_t idx, int32_t count, int32_t& pos,
                         int32_t& len, int32_t& off) {
        if (idx == 0) {
            pos = OffsetInTile(a);
            len -= pos;
        }
        // A span inside one tile is both first and last, so both trims apply: x = 10, w = 5 gives
        // pos 10 and length 64 - 10 - 49 = 5. An end remainder of 0 means the span ends on a tile
        // edge, so the whole tile counts.
        if (idx == count - 1) {
            int32_t r = static_cast<int32_t>((int64_t{a} + n) & (TileSize - 1));
            if (r == 0) r = TileSize;
            len -= TileSize - r;
        }
        off = idx == 0 ? 0 : (TileSize - OffsetInTile(a)) + (idx - 1) * TileSize;
    };
    side(x, w, i, nx, p.x, p.w, p.ox);
    side(y, h, j, ny, p.y, p.h, p.oy);
    return p;
}

// Out-of-range sides are clamped and still applied, and the return value tells whether the
// requested sizes were kept. Every call drops all tiles, even at an unchanged size. The grid gets
// cw / TileSize + 1 columns, so 128 pixels give 3 columns and 0 pixels give 1.
bool TBlock::SetSize(int32_t w, int32_t h) {
    const int32_t cw = std::clamp(w, 0, MaxBlockSide), ch = std::clamp(h, 0, MaxBlockSide);
    FreeTiles();
    width = cw;
    height = ch;
    gridCols = cw / TileSize + 1;
    gridRows = ch / TileSize + 1;
    return cw == w && ch == h;
}

void TBlock::FreeTiles() {
    tiles.reset();
    tileCount = 0;
}

// Returns, in pixels, the smallest tile-aligned rectangle holding every present tile. With no
// tiles, or no tile array, it reports the single tile at the origin rather than an empty
// rectangle.
void TBlock::TileBounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const {
    int32_t minX = TileGridSide, minY = TileGridSide, maxX = -1, maxY = -1;
    if (tiles) {
        for (int32_t ty = 0; ty < gridRows; ++ty) {
            for (int32_t tx = 0; tx < gridCols; ++tx) {
                if (!tiles[static_cast<size_t>(ty) * gridCols + tx]) continue;
                minX = std::min(minX, tx);
                maxX = std::max(maxX, tx);
                minY = std::min(minY, ty);
                maxY = std::max(maxY, ty);
            }
        }
    }
    if (maxX < 0) {
        x = 0;
        y = 0;
        w = TileSize;
        h = TileSize;
        return;
    }
    x = minX * TileSize;
    y = minY * TileSize;
    w = (maxX - minX + 1) * TileSize;
    h = (maxY - minY + 1) * TileSize;
}

// Charges every present tile at kTileMemory.
int64_t TBlock::GetMemory() const {
    return tileCount * kTileMemory;
}

// The slot array is created with the first tile, sized for the whole grid and indexed row-major.
// The slot must be empty, so callers look the tile up first, as WritableTile does. Each call adds
// one to tileCount.
void TBlock::PutTile(int32_t tx, int32_t ty, std::unique_ptr<TChannel> tile) {
    assert(IsTileIndexValid(tx, ty));
    if (!tiles) {
        tiles =
            std::make_unique<std::unique_ptr<TChannel>[]>(static_cast<size_t>(gridCols) * gridRows);
    }
    auto& slot = tiles[static_cast<size_t>(ty) * gridCols + tx];
    assert(!slot);
    slot = std::move(tile);
    ++tileCount;
}

// Indices outside the grid, a block with no tile array and an empty slot are all ignored, so
// tileCount falls only when a tile is really removed.
void TBlock::DropTile(int32_t tx, int32_t ty) {
    if (!IsTileIndexValid(tx, ty) || !tiles) return;
    auto& slot = tiles[static_cast<size_t>(ty) * gridCols + tx];
    if (!slot) return;
    slot.reset();
    --tileCount;
}

// Clips a transfer from the source rectangle (x, y, w, h) to the destination point (dx, dy),
// against source bounds [s0, s1) and landing bounds [l0, l1) on each axis. The work is done on
// copies and written back only when both axes keep at least one pixel, so a false return leaves
// every argument as it was.
bool TBlock::ClipTransfer(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& dx, int32_t& dy,
                          int64_t sx0, int64_t sy0, int64_t sx1, int64_t sy1, int64_t lx0,
                          int64_t ly0, int64_t lx1, int64_t ly1) {
    if (w < 1 || h < 1) return false;
    // Pixel p of the source lands at d + p - a: keep p in [s0, s1) and d + p - a in [l0, l1).
    const auto axis = [](int32_t& a, int32_t& n, int32_t& d, int64_t s0, int64_t s1, int64_t l0,
                         int64_t l1) {
        // Example: a = -5, n = 20, d = 10 with source [0, 100) and landing [0, 30) gives shift 15,
        // lo = 0 and hi = 15. The result is a = 0, n = 15, d = 15, so source pixel 0 still lands
        // where it did. With landing [0, 12), hi is -3 and the axis is empty.
        const int64_t shift = int64_t{d} - a;
        const int64_t lo = std::max<int64_t>({a, s0, l0 - shift});
        const int64_t hi = std::min<int64_t>({int64_t{a} + n, s1, l1 - shift});
        if (hi <= lo) return false;
        a = static_cast<int32_t>(lo);
        n = static_cast<int32_t>(hi - lo);
        d = static_cast<int32_t>(lo + shift);
        return true;
    };
    int32_t X = x, W = w, DX = dx, Y = y, H = h, DY = dy;
    if (!axis(X, W, DX, sx0, sx1, lx0, lx1) || !axis(Y, H, DY, sy0, sy1, ly0, ly1)) return false;
    x = X;
    w = W;
    dx = DX;
    y = Y;
    h = H;
    dy = DY;
    return true;
}

// ---------------------------------------------------------------------------------------
// TBlockImage: tiles

TTC* TBlockImage::WritableTile(int32_t tx, int32_t ty) {
    // Returns the existing tile, or creates one filled with the fill colour so that it reads
    // exactly as the absent tile did. Indices outside the grid and failed allocations give
    // nullptr; a failed allocation is also recorded through NoteAllocationFailure.
    if (!IsTileIndexValid(tx, ty)) return nullptr;
    if (TTC* t = GetTile(tx, ty)) return t;
    auto tile = std::make_unique<TTC>();
    if (!tile->SetSize(TileSize, TileSize)) {
        NoteAllocationFailure();
        return nullptr;
    }
    tile->Fill(FillColor());
    TTC* raw = tile.get();
    PutTile(tx, ty, std::move(tile));
    return raw;
}

// Negative coordinates have no tile. Otherwise the result is true when the tile holding the pixel
// exists or could be created.
bool TBlockImage::EnsureTileAt(int32_t x, int32_t y) {
    if (x < 0 || y < 0) return false;
    return WritableTile(TileOf(x), TileOf(y)) != nullptr;
}

// Visits every index that IsTileIndexValid accepts, each row up to its first rejected column.
// Tiles that cannot be allocated stay absent.
void TBlockImage::AllocateAllTiles() {
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty)
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) WritableTile(tx, ty);
}

// Drops each tile whose every pixel equals the fill colour, since an absent tile reads the same.
void TBlockImage::Compact() {
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            const TTC* t = GetTile(tx, ty);
            if (t && t->IsUniform(FillColor())) DropTile(tx, ty);
        }
    }
}

void TBlockImage::CompactRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return;
    // The range reaches one tile before the rectangle and (w div 64) tiles after its
    // first one; callers pass snapshot rectangles, which this covers.
    const int32_t tx0 = std::max(TileOf(x) - 1, 0), ty0 = std::max(TileOf(y) - 1, 0);
    // Example: x = 100, w = 130 touches tiles 1..3, and the loop visits tiles 0..3. The end is
    // capped at TileGridSide - 1.
    const int64_t tx1 = std::min<int64_t>(int64_t{TileOf(x)} + w / TileSize, TileGridSide - 1);
    const int64_t ty1 = std::min<int64_t>(int64_t{TileOf(y)} + h / TileSize, TileGridSide - 1);
    for (int32_t ty = ty0; ty <= ty1; ++ty) {
        for (int32_t tx = tx0; tx <= tx1; ++tx) {
            const TTC* t = GetTile(tx, ty);
            if (t && t->IsUniform(FillColor())) DropTile(tx, ty);
        }
    }
}

// Creates the tiles covering pixels 0..Width-1 and 0..Height-1 only, not the grid's extra column
// or row beyond them.
void TBlockImage::EnsureImageTiles() {
    if (Width() < 1 || Height() < 1) return;
    const int32_t tx1 = TileOf(Width() - 1), ty1 = TileOf(Height() - 1);
    for (int32_t ty = 0; ty <= ty1; ++ty)
        for (int32_t tx = 0; tx <= tx1; ++tx) WritableTile(tx, ty);
}

// ---------------------------------------------------------------------------------------
// TBlockImage: pixels

void TBlockImage::SetPixel(int32_t x, int32_t y, uint32_t c) {
    // Negative coordinates are ignored. A pixel whose tile lies outside the grid or cannot be
    // allocated is dropped; BlendPixel below follows the same rule.
    if (x < 0 || y < 0) return;
    if (TTC* t = WritableTile(TileOf(x), TileOf(y)))
        t->PixelRow(OffsetInTile(y))[OffsetInTile(x)] = c;
}

void TBlockImage::BlendPixel(int32_t x, int32_t y, uint32_t c, uint8_t alpha) {
    if (x < 0 || y < 0) return;
    if (TTC* t = WritableTile(TileOf(x), TileOf(y)))
        t->BlendPixel(OffsetInTile(x), OffsetInTile(y), c, alpha);
}

// Reads the pixel with both coordinates clamped to the image, then splits it into bytes 0 to 3 as
// blue, green, red and alpha. With accumulate the values add to the caller's sums; otherwise the
// sums restart at 0.
void TBlockImage::GetPixelChannels(int32_t x, int32_t y, bool accumulate, uint32_t& b, uint32_t& g,
                                   uint32_t& r, uint32_t& a) const {
    const uint32_t p = GetPixel(ClampCoord(x, Width()), ClampCoord(y, Height()));
    if (!accumulate) b = g = r = a = 0;
    b += p & 0xFF;
    g += (p >> 8) & 0xFF;
    r += (p >> 16) & 0xFF;
    a += p >> 24;
}

void TBlockImage::PutTTCRect(const TTC& surface, int32_t sx, int32_t sy, int32_t w, int32_t h,
                             int32_t dx, int32_t dy) {
    // Writes outside the grid are dropped, so only the landing needs clipping; the
    // surface is read clamped wherever the rectangle lies.
    if (!ClipTransfer(sx, sy, w, h, dx, dy, -kUnbounded, -kUnbounded, kUnbounded, kUnbounded, 0, 0,
                      GridPixelWidth(), GridPixelHeight()))
        return;
    // When the surface is empty, src stays null and the rows are written as 0.
    const int32_t sw = surface.Width(), sh = surface.Height();
    for (int32_t r = 0; r < h; ++r) {
        const int32_t Y = dy + r;
        const uint32_t* src = nullptr;
        if (sw >= 1 && sh >= 1) src = surface.PixelRow(ClampCoord(int64_t{sy} + r, sh));
        // Each step covers the part of the row inside one destination tile: end is the next tile
        // edge or the rectangle's end. A tile that cannot be created skips its whole stretch.
        // Example: dx = 60, w = 10 writes 60..63, then 64..69.
        for (int32_t X = dx; X < dx + w;) {
            TTC* t = WritableTile(TileOf(X), TileOf(Y));
            const int32_t end = std::min(dx + w, (TileOf(X) + 1) * TileSize);
            if (!t) {
                X = end;
                continue;
            }
            uint32_t* row = t->PixelRow(OffsetInTile(Y));
            for (; X < end; ++X)
                row[OffsetInTile(X)] = src ? src[ClampCoord(int64_t{sx} + (X - dx), sw)] : 0;
        }
    }
}

// Clears the block, then creates every valid tile and copies the matching 64 x 64 area of the
// surface into it. Afterwards every tile that could be allocated is present, even one equal to the
// fill colour, until Compact drops it.
void TBlockImage::LoadFromTTC(const TTC& surface) {
    FreeTiles();
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            TTC* t = WritableTile(tx, ty);
            if (t) surface.CopyRectTo(*t, tx * TileSize, ty * TileSize, TileSize, TileSize, 0, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------
// TBlockImage: fills and composition onto surfaces

void TBlockImage::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
    // The rectangle is clipped to the pixel grid with no landing limit; dx and dy only carry the
    // clip and are not used afterwards. Every tile the fill touches is created, so a fill with the
    // fill colour still allocates tiles.
    int32_t dx = x, dy = y;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), -kUnbounded,
                      -kUnbounded, kUnbounded, kUnbounded))
        return;
    ForEachPart(x, y, w, h, [&](const TTilePart& p) {
        if (TTC* t = WritableTile(p.tx, p.ty)) t->FillRect(p.x, p.y, p.w, p.h, c);
    });
}

// Copies the clipped rectangle onto a surface, painting the fill colour where tiles are absent, so
// dest receives every pixel of the area.
void TBlockImage::DrawRectTo(TTC& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                             int32_t dy) const {
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), 0, 0,
                      dest.Width(), dest.Height()))
        return;
    ForEachPart(x, y, w, h, [&](const TTilePart& p) {
        if (const TTC* t = GetTile(p.tx, p.ty))
            t->CopyRectTo(dest, p.x, p.y, p.w, p.h, dx + p.ox, dy + p.oy);
        else
            dest.FillRect(dx + p.ox, dy + p.oy, p.w, p.h, FillColor());
    });
}

namespace {

using ComposeKernel = void (TTC::*)(TTC&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    uint8_t) const;

// The layer modes: the kernel of every present tile's part; absent tiles are skipped.
// The rectangle is already clipped to the grid and to dest.
void ComposePresent(const TBlockImage& b, TTC& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                    int32_t dx, int32_t dy, uint8_t opacity, ComposeKernel kernel) {
    // Unlike DrawRectTo, no fill colour stands in for an absent tile, so dest keeps its own pixels
    // there.
    ForEachPart(x, y, w, h, [&](const TTilePart& p) {
        if (const TTC* t = b.GetTile(p.tx, p.ty))
            (t->*kernel)(dest, p.x, p.y, p.w, p.h, dx + p.ox, dy + p.oy, opacity);
    });
}

}  // namespace

// Opacity 0 returns before clipping and leaves dest untouched; AddRectTo and SubtractRectTo do the
// same.
void TBlockImage::MultiplyRectTo(TTC& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                                 int32_t dy, uint8_t opacity) const {
    if (opacity != 0 && ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(),
                                     0, 0, dest.Width(), dest.Height()))
        ComposePresent(*this, dest, x, y, w, h, dx, dy, opacity, &TTC::MultiplyRectTo);
}

void TBlockImage::AddRectTo(TTC& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                            int32_t dy, uint8_t opacity) const {
    if (opacity != 0 && ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(),
                                     0, 0, dest.Width(), dest.Height()))
        ComposePresent(*this, dest, x, y, w, h, dx, dy, opacity, &TTC::AddRectTo);
}

void TBlockImage::SubtractRectTo(TTC& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                                 int32_t dy, uint8_t opacity) const {
    if (opacity != 0 && ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(),
                                     0, 0, dest.Width(), dest.Height()))
        ComposePresent(*this, dest, x, y, w, h, dx, dy, opacity, &TTC::SubtractRectTo);
}

void TBlockImage::FillThroughMask(const TBlockChannel& mask, int32_t x, int32_t y, int32_t w,
                                  int32_t h, uint32_t c) {
    // Both blocks are addressed with the same coordinates: only the area valid in both
    // grids can have a present mask tile and a writable image tile.
    int32_t dx = x, dy = y;
    const int32_t gw = std::min(GridPixelWidth(), mask.GridPixelWidth());
    const int32_t gh = std::min(GridPixelHeight(), mask.GridPixelHeight());
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, gw, gh, -kUnbounded, -kUnbounded, kUnbounded,
                      kUnbounded))
        return;
    // A part without a mask tile is skipped and creates no image tile. Where the mask tile is
    // present, the image tile is created, and both use the same tile-local rectangle.
    ForEachPart(x, y, w, h, [&](const TTilePart& p) {
        const TChannel* m = mask.GetTile(p.tx, p.ty);
        if (!m) return;
        if (TTC* t = WritableTile(p.tx, p.ty))
            t->FillRectThroughMask(*m, p.x, p.y, p.w, p.h, p.x, p.y, c);
    });
}

// ---------------------------------------------------------------------------------------
// TBlockImage: block to block

void TBlockImage::CopyRectTo(TBlockImage& dst, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t dx, int32_t dy) const {
    // Copying a block onto itself does nothing. The source rectangle is clipped to both grids,
    // then each source part is split over the destination tiles it lands on.
    if (&dst == this) return;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), 0, 0,
                      dst.GridPixelWidth(), dst.GridPixelHeight()))
        return;
    const uint32_t fill = FillColor();
    const bool sameFill = fill == dst.FillColor();
    ForEachPart(x, y, w, h, [&](const TTilePart& p) {
        const TTC* s = GetTile(p.tx, p.ty);
        ForEachLanding(dx + p.ox, dy + p.oy, p.w, p.h,
                       [&](int32_t tx, int32_t ty, int32_t ax, int32_t ay, int32_t aw, int32_t ah,
                           int32_t sx, int32_t sy) {
                           TTC* d = dst.GetTile(tx, ty);
                           if (!s && !d && sameFill) return;  // already reads the same
                           // Otherwise the destination tile is created if needed. It receives the
                           // source pixels, or, for an absent source tile, the source fill colour,
                           // which is what the source reads there.
                           if (!d) d = dst.WritableTile(tx, ty);
                           if (!d) return;
                           if (s)
                               s->CopyRectTo(*d, p.x + sx, p.y + sy, aw, ah, ax, ay);
                           else
                               d->FillRect(ax, ay, aw, ah, fill);
                       });
    });
}

// Replaces dst's tiles and fill colour with copies of this block's, but leaves dst's size as it
// is; a present tile whose index dst cannot hold is not copied. Each copied tile is created first,
// then overwritten whole with a byte copy.
void TBlockImage::CloneTo(TBlockImage& dst) const {
    if (&dst == this) return;
    dst.FreeTiles();
    dst.SetFillColor(FillColor());
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            const TTC* s = GetTile(tx, ty);
            if (!s) continue;
            TTC* d = dst.WritableTile(tx, ty);
            if (d) std::memcpy(d->Pixels(), s->Pixels(), static_cast<size_t>(kTileMemory));
        }
    }
}

// ---------------------------------------------------------------------------------------
// TBlockImage: whole-image transforms
//
// The rules read pixel by pixel (GetPixel, then SetPixel over the whole image). Every
// SetPixel of the image creates its tile filled with FillColor(), which is also what
// GetPixel read there, so creating all those tiles first and then working along tile
// rows gives the same pixels and the same set of tiles.

namespace {

// Row y of the image as pointers into its tiles, one per tile column 0..T(Width - 1);
// every tile exists (EnsureImageTiles ran).
void TileRow(TBlockImage& b, int32_t y, std::vector<uint32_t*>& out) {
    // n tile columns cover pixels 0..Width-1. GetTile is dereferenced without a check, so
    // EnsureImageTiles must have created every tile of the row.
    const int32_t n = TBlock::TileOf(b.Width() - 1) + 1;
    out.resize(static_cast<size_t>(n));
    for (int32_t tx = 0; tx < n; ++tx)
        out[static_cast<size_t>(tx)] =
            b.GetTile(tx, TBlock::TileOf(y))->PixelRow(TBlock::OffsetInTile(y));
}

// Pixels 0..Width - 1 of row y (fill colour where a tile is absent).
void ReadRow(const TBlockImage& b, int32_t y, uint32_t* out) {
    // Copies at most one tile's width per step; the last step is shorter when Width is not a
    // multiple of the tile side, so 100 pixels copy 64, then 36.
    for (int32_t x0 = 0; x0 < b.Width(); x0 += TileSize) {
        const int32_t n = std::min(TileSize, b.Width() - x0);
        const TTC* t = b.GetTile(TBlock::TileOf(x0), TBlock::TileOf(y));
        if (t)
            std::memcpy(out + x0, t->PixelRow(TBlock::OffsetInTile(y)), static_cast<size_t>(n) * 4);
        else
            std::fill_n(out + x0, n, b.FillColor());
    }
}

}  // namespace

// EnsureImageTiles runs before the empty check and repeats that check itself. Rows y and
// Height-1-y swap tile by tile; for an odd height the middle row is never visited and stays in
// place. n keeps the swap inside the image: with Width 100, tile column 1 swaps 36 pixels.
void TBlockImage::FlipVertical() {
    EnsureImageTiles();
    if (Width() < 1 || Height() < 1) return;
    std::vector<uint32_t*> top, bottom;
    for (int32_t y = 0; y < Height() / 2; ++y) {
        TileRow(*this, y, top);
        TileRow(*this, Height() - 1 - y, bottom);
        for (size_t i = 0; i < top.size(); ++i) {
            const int32_t n = std::min(TileSize, Width() - static_cast<int32_t>(i) * TileSize);
            std::swap_ranges(top[i], top[i] + n, bottom[i]);
        }
    }
}

// The row is copied into buf before writing, because reversing in place through the tile pointers
// would overwrite pixels still to be read. x >> 6 picks the tile column and x & 63 the offset in
// it.
void TBlockImage::FlipHorizontal() {
    EnsureImageTiles();
    if (Width() < 1 || Height() < 1) return;
    std::vector<uint32_t> buf(static_cast<size_t>(Width()));
    std::vector<uint32_t*> row;
    for (int32_t y = 0; y < Height(); ++y) {
        ReadRow(*this, y, buf.data());
        TileRow(*this, y, row);
        for (int32_t x = 0; x < Width(); ++x)
            row[static_cast<size_t>(x >> 6)][x & 63] = buf[static_cast<size_t>(Width() - 1 - x)];
    }
}

// Inverts all 32 bits of each pixel, alpha included.
void TBlockImage::Negate() {
    EnsureImageTiles();
    if (Width() < 1 || Height() < 1) return;
    std::vector<uint32_t*> row;
    for (int32_t y = 0; y < Height(); ++y) {
        TileRow(*this, y, row);
        for (size_t i = 0; i < row.size(); ++i) {
            const int32_t n = std::min(TileSize, Width() - static_cast<int32_t>(i) * TileSize);
            for (int32_t x = 0; x < n; ++x) row[i][x] = ~row[i][x];
        }
    }
}

// Does nothing unless dst is another block of exactly the same size. Source row Height-1-y is read
// with the fill colour where tiles are absent, then written reversed into dst row y. Every dst
// pixel is rewritten and the source is not changed.
void TBlockImage::Rotate180To(TBlockImage& dst) const {
    if (&dst == this || dst.Width() != Width() || dst.Height() != Height()) return;
    dst.EnsureImageTiles();
    if (Width() < 1 || Height() < 1) return;
    std::vector<uint32_t> buf(static_cast<size_t>(Width()));
    std::vector<uint32_t*> row;
    for (int32_t y = 0; y < Height(); ++y) {
        ReadRow(*this, Height() - 1 - y, buf.data());
        TileRow(dst, y, row);
        for (int32_t x = 0; x < Width(); ++x)
            row[static_cast<size_t>(x >> 6)][x & 63] = buf[static_cast<size_t>(Width() - 1 - x)];
    }
}

// ---------------------------------------------------------------------------------------
// Thumbnails
//
// Thumbnail pixel (tx, ty) averages the (bx + 1) x (by + 1) samples from
// ((sx * tx) shr 10, (sy * ty) shr 10), with sx = Trunc(W / tw * 1024) and
// bx = Trunc(W / tw). The ratios are exact to 1/1024 for any side up to 6399, so float
// and double give the same truncation; the 22.10 product wraps as an unsigned 32-bit
// value. The sums are 64-bit, so even a one-pixel thumbnail of the largest image
// averages correctly.

namespace {

// sx and sy are the 22.10 fixed-point steps between thumbnail pixels in the image; bx and by are
// the box sides minus one.
struct ThumbGrid {
    int32_t sx, sy, bx, by;
    int32_t c0, c1, r0, r1;  // thumb columns and rows to redo, inclusive
};

// Derives the steps and the inclusive range of thumbnail columns and rows to recompute. The start
// clamps at 0 and the end x0 + wA at the thumbnail's last column, so wA = 0 still redoes one
// column. Example: W = 1000, tw = 100 gives rx = 10, sx = 10240 and bx = 10, an 11-sample box.
// Returns false for an empty thumbnail, a negative size or a range that misses the thumbnail.
bool MakeThumbGrid(int32_t W, int32_t H, const TTC& thumb, int32_t x0, int32_t y0, int32_t wA,
                   int32_t hA, ThumbGrid& g) {
    const int32_t tw = thumb.Width(), th = thumb.Height();
    if (tw < 1 || th < 1 || wA < 0 || hA < 0) return false;
    const double rx = static_cast<double>(W) / tw, ry = static_cast<double>(H) / th;
    g.sx = TruncToInt(rx * 1024.0);
    g.sy = TruncToInt(ry * 1024.0);
    g.bx = TruncToInt(rx);
    g.by = TruncToInt(ry);
    g.c0 = std::max(x0, 0);
    g.r0 = std::max(y0, 0);
    g.c1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x0} + wA, tw - 1));
    g.r1 = static_cast<int32_t>(std::min<int64_t>(int64_t{y0} + hA, th - 1));
    return g.c0 <= g.c1 && g.r0 <= g.r1;
}

// Multiplies as unsigned 32-bit values so the product wraps, then drops the 10 fraction bits.
// Example: step 10240 and index 7 give 71680 >> 10 = 70.
int32_t SampleBase(int32_t step, int32_t index) {
    return static_cast<int32_t>((static_cast<uint32_t>(step) * static_cast<uint32_t>(index)) >> 10);
}

}  // namespace

// For each thumbnail pixel in the range, averages a (bx + 1) x (by + 1) box starting at the
// sampled image position. Sample coordinates are clamped into the image, so boxes at the right and
// bottom edges repeat the last column or row. Example: an 11 x 11 box gives count 121, and each
// channel sum is divided by it, truncating.
void TBlockImage::RenderThumbnailRect(TTC& thumb, int32_t x0, int32_t y0, int32_t wA,
                                      int32_t hA) const {
    ThumbGrid g;
    if (!MakeThumbGrid(Width(), Height(), thumb, x0, y0, wA, hA, g)) return;
    const uint64_t count = uint64_t(g.bx + 1) * uint64_t(g.by + 1);
    std::vector<int32_t> cols(static_cast<size_t>(g.bx) + 1);
    for (int32_t ty = g.r0; ty <= g.r1; ++ty) {
        const int32_t baseY = SampleBase(g.sy, ty);
        for (int32_t tx = g.c0; tx <= g.c1; ++tx) {
            const int32_t baseX = SampleBase(g.sx, tx);
            // Column samples depend only on tx, so they are clamped once per thumbnail pixel and
            // reused for every box row.
            for (int32_t i = 0; i <= g.bx; ++i)
                cols[static_cast<size_t>(i)] = ClampCoord(int64_t{baseX} + i, Width());
            uint64_t b = 0, gr = 0, r = 0, a = 0;
            for (int32_t j = 0; j <= g.by; ++j) {
                const int32_t y = ClampCoord(int64_t{baseY} + j, Height());
                const TTC* t = nullptr;
                // cur caches the tile column of t within one box row. Clamped x is never below -1,
                // so -2 never matches, and the first sample of each row looks its tile up.
                int32_t cur = -2;  // tile column of t
                for (int32_t i = 0; i <= g.bx; ++i) {
                    const int32_t x = cols[static_cast<size_t>(i)];
                    uint32_t p;
                    // Negative coordinates come only from ClampCoord on an empty side and read as
                    // the fill colour.
                    if (x < 0 || y < 0) {
                        p = FillColor();
                    } else {
                        if (TileOf(x) != cur) {
                            cur = TileOf(x);
                            t = GetTile(cur, TileOf(y));
                        }
                        p = t ? t->PixelRow(OffsetInTile(y))[OffsetInTile(x)] : FillColor();
                    }
                    b += p & 0xFF;
                    gr += (p >> 8) & 0xFF;
                    r += (p >> 16) & 0xFF;
                    a += p >> 24;
                }
            }
            // Each channel average is packed back into the byte it was taken from.
            thumb.SetPixel(tx, ty,
                           static_cast<uint32_t>((a / count) << 24 | (r / count) << 16 |
                                                 (gr / count) << 8 | (b / count)));
        }
    }
}

// ---------------------------------------------------------------------------------------
// TBlockChannel

TChannel* TBlockChannel::WritableTile(int32_t tx, int32_t ty) {
    // New channel tiles are not filled: they keep the 0 values that SetSize gives, whatever
    // FillColor is.
    if (!IsTileIndexValid(tx, ty)) return nullptr;
    if (TChannel* t = GetTile(tx, ty)) return t;
    auto tile = std::make_unique<TChannel>();
    if (!tile->SetSize(TileSize, TileSize)) {  // new values are 0
        NoteAllocationFailure();
        return nullptr;
    }
    TChannel* raw = tile.get();
    PutTile(tx, ty, std::move(tile));
    return raw;
}

bool TBlockChannel::EnsureChannelTileAt(int32_t x, int32_t y) {
    if (x < 0 || y < 0) return false;
    return WritableTile(TileOf(x), TileOf(y)) != nullptr;
}

// Negative coordinates are ignored; for other pixels the tile is created, at 0, before blending.
void TBlockChannel::BlendChannelValue(int32_t x, int32_t y, uint8_t v, uint8_t alpha) {
    if (x < 0 || y < 0) return;
    if (TChannel* t = WritableTile(TileOf(x), TileOf(y)))
        t->BlendValue(OffsetInTile(x), OffsetInTile(y), v, alpha);
}

// Clipped to the pixel grid only. Every touched tile is created, even when v is 0.
void TBlockChannel::FillChannelRect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t v) {
    int32_t dx = x, dy = y;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), -kUnbounded,
                      -kUnbounded, kUnbounded, kUnbounded))
        return;
    ForEachPart(x, y, w, h, [&](const TTilePart& p) {
        if (TChannel* t = WritableTile(p.tx, p.ty)) t->FillRect(p.x, p.y, p.w, p.h, v);
    });
}

// Combines a rectangle of this channel into dst under cmCopy, cmAdd, cmAnd or the subtract mode.
// Larger mode values and combining a channel with itself do nothing. Add and subtract run at full
// strength, 255.
void TBlockChannel::CombineChannelRect(TBlockChannel& dst, int32_t x, int32_t y, int32_t w,
                                       int32_t h, int32_t dx, int32_t dy, uint8_t mode) const {
    if (&dst == this || mode > cmSubtract) return;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), 0, 0,
                      dst.GridPixelWidth(), dst.GridPixelHeight()))
        return;
    // An absent source tile is 0 everywhere: it clears under copy and AND and changes
    // nothing under add and subtract; an absent destination tile is 0 already.
    const bool absentClears = mode == cmCopy || mode == cmAnd;
    ForEachPart(x, y, w, h, [&](const TTilePart& p) {
        const TChannel* s = GetTile(p.tx, p.ty);
        // Add and subtract skip a part whose source tile is absent, so no destination tiles are
        // created for it.
        if (!s && !absentClears) return;
        ForEachLanding(dx + p.ox, dy + p.oy, p.w, p.h,
                       [&](int32_t tx, int32_t ty, int32_t ax, int32_t ay, int32_t aw, int32_t ah,
                           int32_t sx, int32_t sy) {
                           // For copy and AND with an absent source, only existing destination
                           // tiles are cleared; absent ones already read 0 and stay absent.
                           if (!s) {
                               if (TChannel* d = dst.GetTile(tx, ty))
                                   d->FillRect(ax, ay, aw, ah, 0);
                               return;
                           }
                           TChannel* d = dst.WritableTile(tx, ty);
                           if (!d) return;
                           const int32_t px = p.x + sx, py = p.y + sy;
                           switch (mode) {
                               case cmCopy:
                                   s->CopyRectTo(*d, px, py, aw, ah, ax, ay);
                                   break;
                               case cmAdd:
                                   s->AddRectTo(*d, px, py, aw, ah, ax, ay, 255);
                                   break;
                               case cmAnd:
                                   s->AndRectTo(*d, px, py, aw, ah, ax, ay);
                                   break;
                               default:
                                   s->SubtractRectTo(*d, px, py, aw, ah, ax, ay, 255);
                                   break;
                           }
                       });
    });
}

// Works like the image CloneTo, but each tile is TileSize * TileSize one-byte values.
void TBlockChannel::CloneTo(TBlockChannel& dst) const {
    if (&dst == this) return;
    dst.FreeTiles();
    dst.SetFillColor(FillColor());
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            const TChannel* s = GetTile(tx, ty);
            if (!s) continue;
            TChannel* d = dst.WritableTile(tx, ty);
            if (d) std::memcpy(d->Pixels(), s->Pixels(), size_t{TileSize} * TileSize);
        }
    }
}

// Averages each box of channel values into a grey thumbnail pixel. Absent tiles add 0 but still
// count, so they lower the average.
void TBlockChannel::RenderChannelThumbnail(TTC& thumb, int32_t x0, int32_t y0, int32_t wA,
                                           int32_t hA) const {
    ThumbGrid g;
    if (!MakeThumbGrid(Width(), Height(), thumb, x0, y0, wA, hA, g)) return;
    const uint64_t count = uint64_t(g.bx + 1) * uint64_t(g.by + 1);
    for (int32_t ty = g.r0; ty <= g.r1; ++ty) {
        const int32_t baseY = SampleBase(g.sy, ty);
        for (int32_t tx = g.c0; tx <= g.c1; ++tx) {
            const int32_t baseX = SampleBase(g.sx, tx);
            uint64_t sum = 0;
            for (int32_t j = 0; j <= g.by; ++j) {
                const int32_t y = baseY + j;
                // Samples are not clamped: beyond the image they read the tile there or 0.
                for (int32_t x = baseX; x <= baseX + g.bx;) {
                    // end is the next tile edge or one past the box, so each stretch reads a
                    // single tile. An absent tile skips its stretch.
                    const int32_t end = std::min(baseX + g.bx + 1, (TileOf(x) + 1) * TileSize);
                    if (const TChannel* t = GetTile(TileOf(x), TileOf(y))) {
                        const uint8_t* row = t->Row(OffsetInTile(y));
                        for (; x < end; ++x) sum += row[OffsetInTile(x)];
                    } else {
                        x = end;
                    }
                }
            }
            const uint32_t m = static_cast<uint32_t>(sum / count);
            // m * 0x010101 copies the average into the blue, green and red bytes under opaque
            // alpha, so m = 0x80 gives 0xFF808080. The colour is blended at alpha 255 rather than
            // set.
            thumb.BlendPixel(tx, ty, 0xFF000000u + m * 0x010101u, 255);
        }
    }
}

}  // namespace brisolan
