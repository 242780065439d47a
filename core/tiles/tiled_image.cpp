#include "tiles/tiled_image.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "base/numeric.h"
#include "base/parallel.h"
#include "pixels/composite_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisolan {

namespace {

constexpr int64_t kTileMemory = int64_t{TileSize} * TileSize * 4;
// Bounds for a side of a transfer that is not limited (reads that clamp).
constexpr int64_t kUnbounded = int64_t{1} << 40;

// Visits the parts of a rectangle that lies at non-negative coordinates inside a tile
// grid (w, h >= 1), row by row, as GetTilePart numbers them.
template <class Fn>
void ForEachPart(int32_t x, int32_t y, int32_t w, int32_t h, Fn&& fn) {
    assert(x >= 0 && y >= 0 && w >= 1 && h >= 1);
    const int32_t tx0 = TileGrid::TileOf(x), tx1 = TileGrid::TileOf(x + w - 1);
    const int32_t ty0 = TileGrid::TileOf(y), ty1 = TileGrid::TileOf(y + h - 1);
    for (int32_t ty = ty0; ty <= ty1; ++ty) {
        const int32_t top = std::max(y, ty * TileSize);
        const int32_t bottom = std::min(y + h, (ty + 1) * TileSize);
        for (int32_t tx = tx0; tx <= tx1; ++tx) {
            const int32_t left = std::max(x, tx * TileSize);
            const int32_t right = std::min(x + w, (tx + 1) * TileSize);
            fn(TilePart{tx, ty, left - tx * TileSize, top - ty * TileSize, right - left,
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
    const int32_t ox = TileGrid::OffsetInTile(lx), oy = TileGrid::OffsetInTile(ly);
    const int32_t tx = TileGrid::TileOf(lx), ty = TileGrid::TileOf(ly);
    const int32_t ni = ox + w > TileSize ? 2 : 1;
    const int32_t nj = oy + h > TileSize ? 2 : 1;
    for (int32_t j = 0; j < nj; ++j) {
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

// Tiles keep their values inside the tile object: one allocation besides the row table,
// instead of a small plane that is resized at once, and no clearing of memory that the
// creator overwrites anyway. Every creator writes every value before anything reads it.
class ImageTile final : public Surface {
public:
    ImageTile() : Surface(NoStorageTag{}) {}
    bool Adopt() {
        return AdoptStorage(reinterpret_cast<uint8_t*>(pixels_), TileSize, TileSize, 4);
    }

private:
    alignas(16) uint32_t pixels_[TileSize * TileSize];
};

class MaskTile final : public Plane {
public:
    MaskTile() : Plane(NoStorageTag{}) {}
    bool Adopt() { return AdoptStorage(cells_, TileSize, TileSize, 1); }

private:
    alignas(16) uint8_t cells_[TileSize * TileSize];
};

// A new tile with its values not set, or null when memory ran out.
template <class Tile>
std::unique_ptr<Tile> MakeTile() {
    std::unique_ptr<Tile> tile(new (std::nothrow) Tile);
    if (tile && !tile->Adopt()) tile.reset();
    return tile;
}

// Debug builds give a tile that its creator is about to overwrite a conspicuous
// pattern, so that a value it failed to write shows up in the tests.
void MarkUnwritten([[maybe_unused]] Plane& tile, [[maybe_unused]] size_t bytes) {
#ifndef NDEBUG
    std::memset(tile.Pixels(), 0xA5, bytes);
#endif
}

// Whether every pixel of a tile has c's red, green and blue (the alpha byte is not
// compared), as Surface::IsUniform tells.
bool TileIsUniform(const Surface& tile, uint32_t c) {
    return PixelsHaveColor(reinterpret_cast<const uint32_t*>(tile.Pixels()),
                           tile.Width() * tile.Height(), c);
}

// n copies of c.
void FillPixels(uint32_t* out, uint32_t c, int32_t n) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int32_t>(c));
    for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
#endif
    for (; k < n; ++k) out[k] = c;
}

// p[k] := ~p[k] for k < n.
void ComplementPixels(uint32_t* p, int32_t n) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi32(-1);
    for (; k + 4 <= n; k += 4) {
        __m128i* q = reinterpret_cast<__m128i*>(p + k);
        _mm_storeu_si128(q, _mm_xor_si128(_mm_loadu_si128(q), ones));
    }
#endif
    for (; k < n; ++k) p[k] = ~p[k];
}

int32_t ClampCoord(int64_t v, int32_t size) {
    // Clamp into 0..size - 1; an empty side gives -1, which reads as absent.
    if (v > size - 1) v = size - 1;
    if (v < 0) v = size < 1 ? -1 : 0;
    return static_cast<int32_t>(v);
}

}  // namespace

bool PixelsHaveColor(const uint32_t* p, int32_t n, uint32_t c) {
    // Four pixels at a time, since compaction reads every uniform tile of an image in full.
    const uint32_t want = c & 0x00FFFFFFu;
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i wanted = _mm_set1_epi32(static_cast<int32_t>(want));
    // One test per 64 pixels: pixels that differ usually do so early.
    for (; i + 64 <= n; i += 64) {
        __m128i diff = _mm_setzero_si128();
        for (int32_t j = i; j < i + 64; j += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
            diff = _mm_or_si128(diff, _mm_xor_si128(_mm_and_si128(v, mask), wanted));
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(diff, _mm_setzero_si128())) != 0xFFFF) return false;
    }
#endif
    uint32_t diff = 0;
    for (; i < n; ++i) diff |= (p[i] & 0x00FFFFFFu) ^ want;
    return diff == 0;
}

// ---------------------------------------------------------------------------------------
// TileGrid

TileGrid::TileGrid() = default;
TileGrid::~TileGrid() = default;

void TileGrid::SwapWith(TileGrid& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(fillColor_, other.fillColor_);
    std::swap(gridCols_, other.gridCols_);
    std::swap(gridRows_, other.gridRows_);
    tileCount_ = other.tileCount_.exchange(tileCount_);
    std::swap(tiles_, other.tiles_);
}

int32_t TileGrid::TileSpan(int32_t a, int32_t n) {
    const int64_t last = int64_t{a} + n - 1;
    return static_cast<int32_t>((last >> 6) - (int64_t{a} >> 6) + 1);
}

int64_t TileGrid::TileCountInRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return 0;
    return int64_t{TileSpan(x, w)} * TileSpan(y, h);
}

TilePart TileGrid::GetTilePart(int32_t x, int32_t y, int32_t w, int32_t h, int64_t k) {
    if (k < 0 || k >= TileCountInRect(x, y, w, h)) return TilePart{};
    const int32_t nx = TileSpan(x, w), ny = TileSpan(y, h);
    const int32_t i = static_cast<int32_t>(k % nx), j = static_cast<int32_t>(k / nx);
    TilePart p{TileOf(x) + i, TileOf(y) + j, 0, 0, TileSize, TileSize, 0, 0};
    const auto side = [](int32_t a, int32_t n, int32_t idx, int32_t count, int32_t& pos,
                         int32_t& len, int32_t& off) {
        if (idx == 0) {
            pos = OffsetInTile(a);
            len -= pos;
        }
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

bool TileGrid::SetSize(int32_t w, int32_t h) {
    const int32_t cw = std::clamp(w, 0, MaxBlockSide), ch = std::clamp(h, 0, MaxBlockSide);
    FreeTiles();
    width_ = cw;
    height_ = ch;
    gridCols_ = cw / TileSize + 1;
    gridRows_ = ch / TileSize + 1;
    return cw == w && ch == h;
}

void TileGrid::FreeTiles() {
    tiles_.reset();
    tileCount_ = 0;
}

void TileGrid::TileBounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const {
    int32_t minX = TileGridSide, minY = TileGridSide, maxX = -1, maxY = -1;
    if (tiles_) {
        for (int32_t ty = 0; ty < gridRows_; ++ty) {
            for (int32_t tx = 0; tx < gridCols_; ++tx) {
                if (!tiles_[static_cast<size_t>(ty) * gridCols_ + tx]) continue;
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

int64_t TileGrid::GetMemory() const {
    return tileCount_ * kTileMemory;
}

void TileGrid::PutTile(int32_t tx, int32_t ty, std::unique_ptr<Plane> tile) {
    assert(IsTileIndexValid(tx, ty));
    if (!tiles_) {
        tiles_ =
            std::make_unique<std::unique_ptr<Plane>[]>(static_cast<size_t>(gridCols_) * gridRows_);
    }
    auto& slot = tiles_[static_cast<size_t>(ty) * gridCols_ + tx];
    assert(!slot);
    slot = std::move(tile);
    ++tileCount_;
}

void TileGrid::DropTile(int32_t tx, int32_t ty) {
    if (!IsTileIndexValid(tx, ty) || !tiles_) return;
    auto& slot = tiles_[static_cast<size_t>(ty) * gridCols_ + tx];
    if (!slot) return;
    slot.reset();
    --tileCount_;
}

std::unique_ptr<Plane> TileGrid::TakeTile(int32_t tx, int32_t ty) {
    if (!IsTileIndexValid(tx, ty) || !tiles_) return nullptr;
    auto& slot = tiles_[static_cast<size_t>(ty) * gridCols_ + tx];
    if (slot) --tileCount_;
    return std::move(slot);
}

bool TileGrid::MakeTable() {
    if (!tiles_) {
        tiles_.reset(new (std::nothrow)
                         std::unique_ptr<Plane>[static_cast<size_t>(gridCols_) * gridRows_]);
    }
    return tiles_ != nullptr;
}

void TileGrid::ReuseTilesFor(const TileGrid& src) {
    if (!tiles_) return;
    const size_t n = static_cast<size_t>(gridCols_) * gridRows_;
    const auto place = [&](size_t k, int32_t& tx, int32_t& ty) {
        tx = static_cast<int32_t>(k % static_cast<size_t>(gridCols_));
        ty = static_cast<int32_t>(k / static_cast<size_t>(gridCols_));
    };
    // Two cursors over the slots: the next spare tile (here, not in src) and the next
    // place that needs one (in src, not here).
    size_t spare = 0, need = 0;
    int32_t tx = 0, ty = 0;
    for (;; ++spare) {
        for (; spare < n; ++spare) {
            place(spare, tx, ty);
            if (tiles_[spare] && !src.TileSlot(tx, ty)) break;
        }
        if (spare == n) return;
        for (; need < n; ++need) {
            place(need, tx, ty);
            if (!tiles_[need] && src.TileSlot(tx, ty)) break;
        }
        if (need == n) break;
        tiles_[need++] = std::move(tiles_[spare]);
    }
    // No place is left to fill: free the remaining spare tiles.
    for (; spare < n; ++spare) {
        place(spare, tx, ty);
        if (tiles_[spare] && !src.TileSlot(tx, ty)) {
            tiles_[spare].reset();
            --tileCount_;
        }
    }
}

bool TileGrid::ClipTransfer(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& dx,
                            int32_t& dy, int64_t sx0, int64_t sy0, int64_t sx1, int64_t sy1,
                            int64_t lx0, int64_t ly0, int64_t lx1, int64_t ly1) {
    if (w < 1 || h < 1) return false;
    // Pixel p of the source lands at d + p - a: keep p in [s0, s1) and d + p - a in [l0, l1).
    const auto axis = [](int32_t& a, int32_t& n, int32_t& d, int64_t s0, int64_t s1, int64_t l0,
                         int64_t l1) {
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
// TiledImage: tiles

Surface* TiledImage::NewTile(int32_t tx, int32_t ty, bool fill) {
    auto tile = MakeTile<ImageTile>();
    if (!tile) {
        NoteAllocationFailure();
        return nullptr;
    }
    if (fill)
        tile->Fill(FillColor());
    else
        MarkUnwritten(*tile, static_cast<size_t>(kTileMemory));
    Surface* raw = tile.get();
    PutTile(tx, ty, std::move(tile));
    return raw;
}

Surface* TiledImage::WritableTile(int32_t tx, int32_t ty) {
    if (!IsTileIndexValid(tx, ty)) return nullptr;
    if (Surface* t = GetTile(tx, ty)) return t;
    return NewTile(tx, ty, true);
}

Surface* TiledImage::TileToOverwrite(int32_t tx, int32_t ty) {
    if (!IsTileIndexValid(tx, ty)) return nullptr;
    if (Surface* t = GetTile(tx, ty)) return t;
    return NewTile(tx, ty, false);
}

Surface* TiledImage::ImageTileToWrite(int32_t tx, int32_t ty) {
    const bool whole = (tx + 1) * TileSize <= Width() && (ty + 1) * TileSize <= Height();
    return whole ? TileToOverwrite(tx, ty) : WritableTile(tx, ty);
}

bool TiledImage::EnsureTileAt(int32_t x, int32_t y) {
    if (x < 0 || y < 0) return false;
    return WritableTile(TileOf(x), TileOf(y)) != nullptr;
}

void TiledImage::AllocateAllTiles() {
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty)
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) WritableTile(tx, ty);
}

void TiledImage::Compact() {
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            const Surface* t = GetTile(tx, ty);
            if (t && TileIsUniform(*t, FillColor())) DropTile(tx, ty);
        }
    }
}

void TiledImage::CompactTile(int32_t tx, int32_t ty) {
    const Surface* t = GetTile(tx, ty);
    if (t && TileIsUniform(*t, FillColor())) DropTile(tx, ty);
}

void TiledImage::CompactRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return;
    // The range reaches one tile before the rectangle and (w div 64) tiles after its
    // first one; callers pass snapshot rectangles, which this covers.
    const int32_t tx0 = std::max(TileOf(x) - 1, 0), ty0 = std::max(TileOf(y) - 1, 0);
    const int64_t tx1 = std::min<int64_t>(int64_t{TileOf(x)} + w / TileSize, TileGridSide - 1);
    const int64_t ty1 = std::min<int64_t>(int64_t{TileOf(y)} + h / TileSize, TileGridSide - 1);
    for (int32_t ty = ty0; ty <= ty1; ++ty) {
        for (int32_t tx = tx0; tx <= tx1; ++tx) {
            const Surface* t = GetTile(tx, ty);
            if (t && TileIsUniform(*t, FillColor())) DropTile(tx, ty);
        }
    }
}

bool TiledImage::EnsureImageTiles() {
    if (Width() < 1 || Height() < 1) return true;
    const int32_t tx1 = TileOf(Width() - 1), ty1 = TileOf(Height() - 1);
    bool complete = true;
    for (int32_t ty = 0; ty <= ty1; ++ty)
        for (int32_t tx = 0; tx <= tx1; ++tx) complete = WritableTile(tx, ty) && complete;
    return complete;
}

// ---------------------------------------------------------------------------------------
// TiledImage: pixels

void TiledImage::SetPixel(int32_t x, int32_t y, uint32_t c) {
    if (x < 0 || y < 0) return;
    if (Surface* t = WritableTile(TileOf(x), TileOf(y)))
        t->PixelRow(OffsetInTile(y))[OffsetInTile(x)] = c;
}

void TiledImage::BlendPixel(int32_t x, int32_t y, uint32_t c, uint8_t alpha) {
    if (x < 0 || y < 0) return;
    if (Surface* t = WritableTile(TileOf(x), TileOf(y)))
        t->BlendPixel(OffsetInTile(x), OffsetInTile(y), c, alpha);
}

void TiledImage::GetPixelChannels(int32_t x, int32_t y, bool accumulate, uint32_t& b, uint32_t& g,
                                  uint32_t& r, uint32_t& a) const {
    const uint32_t p = GetPixel(ClampCoord(x, Width()), ClampCoord(y, Height()));
    if (!accumulate) b = g = r = a = 0;
    b += p & 0xFF;
    g += (p >> 8) & 0xFF;
    r += (p >> 16) & 0xFF;
    a += p >> 24;
}

void TiledImage::PutTTCRect(const Surface& surface, int32_t sx, int32_t sy, int32_t w, int32_t h,
                            int32_t dx, int32_t dy) {
    // Writes outside the grid are dropped, so only the landing needs clipping; the
    // surface is read clamped wherever the rectangle lies.
    if (!ClipTransfer(sx, sy, w, h, dx, dy, -kUnbounded, -kUnbounded, kUnbounded, kUnbounded, 0, 0,
                      GridPixelWidth(), GridPixelHeight()))
        return;
    const int32_t sw = surface.Width(), sh = surface.Height();
    for (int32_t r = 0; r < h; ++r) {
        const int32_t Y = dy + r;
        const uint32_t* src = nullptr;
        if (sw >= 1 && sh >= 1) src = surface.PixelRow(ClampCoord(int64_t{sy} + r, sh));
        for (int32_t X = dx; X < dx + w;) {
            Surface* t = WritableTile(TileOf(X), TileOf(Y));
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

void TiledImage::LoadFromTTC(const Surface& surface) {
    FreeTiles();
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            // Only tiles reaching beyond the surface keep fill colour somewhere.
            const bool inside =
                (tx + 1) * TileSize <= surface.Width() && (ty + 1) * TileSize <= surface.Height();
            Surface* t = NewTile(tx, ty, !inside);
            if (t) surface.CopyRectTo(*t, tx * TileSize, ty * TileSize, TileSize, TileSize, 0, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------
// TiledImage: fills and composition onto surfaces

void TiledImage::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
    int32_t dx = x, dy = y;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), -kUnbounded,
                      -kUnbounded, kUnbounded, kUnbounded))
        return;
    ForEachPart(x, y, w, h, [&](const TilePart& p) {
        Surface* t = p.w == TileSize && p.h == TileSize ? TileToOverwrite(p.tx, p.ty)
                                                        : WritableTile(p.tx, p.ty);
        if (t) t->FillRect(p.x, p.y, p.w, p.h, c);
    });
}

void TiledImage::DrawRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                            int32_t dy) const {
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), 0, 0,
                      dest.Width(), dest.Height()))
        return;
    ForEachPart(x, y, w, h, [&](const TilePart& p) {
        if (const Surface* t = GetTile(p.tx, p.ty))
            t->CopyRectTo(dest, p.x, p.y, p.w, p.h, dx + p.ox, dy + p.oy);
        else
            dest.FillRect(dx + p.ox, dy + p.oy, p.w, p.h, FillColor());
    });
}

namespace {

using ComposeKernel = void (Surface::*)(Surface&, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        int32_t, uint8_t) const;

// The layer modes: the kernel of every present tile's part; absent tiles are skipped.
// The rectangle is already clipped to the grid and to dest.
void ComposePresent(const TiledImage& b, Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                    int32_t dx, int32_t dy, uint8_t opacity, ComposeKernel kernel) {
    ForEachPart(x, y, w, h, [&](const TilePart& p) {
        if (const Surface* t = b.GetTile(p.tx, p.ty))
            (t->*kernel)(dest, p.x, p.y, p.w, p.h, dx + p.ox, dy + p.oy, opacity);
    });
}

}  // namespace

void TiledImage::MultiplyRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                                int32_t dx, int32_t dy, uint8_t opacity) const {
    if (opacity != 0 && ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(),
                                     0, 0, dest.Width(), dest.Height()))
        ComposePresent(*this, dest, x, y, w, h, dx, dy, opacity, &Surface::MultiplyRectTo);
}

void TiledImage::AddRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                           int32_t dy, uint8_t opacity) const {
    if (opacity != 0 && ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(),
                                     0, 0, dest.Width(), dest.Height()))
        ComposePresent(*this, dest, x, y, w, h, dx, dy, opacity, &Surface::AddRectTo);
}

void TiledImage::SubtractRectTo(Surface& dest, int32_t x, int32_t y, int32_t w, int32_t h,
                                int32_t dx, int32_t dy, uint8_t opacity) const {
    if (opacity != 0 && ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(),
                                     0, 0, dest.Width(), dest.Height()))
        ComposePresent(*this, dest, x, y, w, h, dx, dy, opacity, &Surface::SubtractRectTo);
}

void TiledImage::FillThroughMask(const TiledMask& mask, int32_t x, int32_t y, int32_t w, int32_t h,
                                 uint32_t c) {
    // Both blocks are addressed with the same coordinates: only the area valid in both
    // grids can have a present mask tile and a writable image tile.
    int32_t dx = x, dy = y;
    const int32_t gw = std::min(GridPixelWidth(), mask.GridPixelWidth());
    const int32_t gh = std::min(GridPixelHeight(), mask.GridPixelHeight());
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, gw, gh, -kUnbounded, -kUnbounded, kUnbounded,
                      kUnbounded))
        return;
    ForEachPart(x, y, w, h, [&](const TilePart& p) {
        const Plane* m = mask.GetTile(p.tx, p.ty);
        if (!m) return;
        if (Surface* t = WritableTile(p.tx, p.ty))
            t->FillRectThroughMask(*m, p.x, p.y, p.w, p.h, p.x, p.y, c);
    });
}

// ---------------------------------------------------------------------------------------
// TiledImage: block to block

void TiledImage::CopyRectTo(TiledImage& dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                            int32_t dy) const {
    if (&dst == this) return;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), 0, 0,
                      dst.GridPixelWidth(), dst.GridPixelHeight()))
        return;
    const uint32_t fill = FillColor();
    const bool sameFill = fill == dst.FillColor();
    // Visited by destination part, each fed from up to two by two source tiles, so that
    // a tile the copy covers wholly is made without setting its pixels first. The
    // result is the rule's: a missing destination tile is made when a source tile under
    // it is present or the fills differ (otherwise it already reads the same), and then
    // every landing pixel gets the source pixel or the source's fill colour.
    ForEachPart(dx, dy, w, h, [&](const TilePart& p) {
        const int32_t sx = x + p.ox, sy = y + p.oy;
        Surface* d = dst.GetTile(p.tx, p.ty);
        if (!d) {
            bool needed = !sameFill;
            ForEachLanding(sx, sy, p.w, p.h,
                           [&](int32_t tx, int32_t ty, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t) { needed = needed || GetTile(tx, ty); });
            if (!needed) return;
            d = p.w == TileSize && p.h == TileSize ? dst.TileToOverwrite(p.tx, p.ty)
                                                   : dst.WritableTile(p.tx, p.ty);
            if (!d) return;
        }
        ForEachLanding(sx, sy, p.w, p.h,
                       [&](int32_t tx, int32_t ty, int32_t ax, int32_t ay, int32_t aw, int32_t ah,
                           int32_t ox, int32_t oy) {
                           if (const Surface* s = GetTile(tx, ty))
                               s->CopyRectTo(*d, ax, ay, aw, ah, p.x + ox, p.y + oy);
                           else
                               d->FillRect(p.x + ox, p.y + oy, aw, ah, fill);
                       });
    });
}

void TiledImage::MoveTo(TiledImage& dst, int32_t dx, int32_t dy) {
    if (&dst == this) return;
    if (OffsetInTile(dx) != 0 || OffsetInTile(dy) != 0 || FillColor() != dst.FillColor() ||
        !dst.MakeTable()) {
        CopyTo(dst, dx, dy);
        return;
    }
    const int32_t W = Width(), H = Height();
    if (W < 1 || H < 1) return;
    // The partial last column and row are copied first. Then the tiles wholly inside the
    // image land on whole destination tiles: a present one replaces the tile there, an
    // absent one (reading as the common fill colour) leaves none there, as the
    // compaction after a copy would. When a copy could not make a tile, nothing is
    // moved: this block stays whole for another attempt.
    const int32_t cols = W / TileSize, rows = H / TileSize;
    const int32_t x1 = cols * TileSize, y1 = rows * TileSize;
    const int64_t failures = dst.AllocationFailures();
    if (W > x1) CopyRectTo(dst, x1, 0, W - x1, H, dx + x1, dy);
    if (H > y1) CopyRectTo(dst, 0, y1, x1, H - y1, dx, dy + y1);
    if (dst.AllocationFailures() != failures) {
        CopyRectTo(dst, 0, 0, x1, y1, dx, dy);
        return;
    }
    for (int32_t ty = 0; ty < rows; ++ty) {
        for (int32_t tx = 0; tx < cols; ++tx) {
            const int32_t dtx = tx + TileOf(dx), dty = ty + TileOf(dy);
            if (!dst.IsTileIndexValid(dtx, dty)) continue;
            std::unique_ptr<Plane> tile = TakeTile(tx, ty);
            dst.DropTile(dtx, dty);
            if (tile) dst.PutTile(dtx, dty, std::move(tile));
        }
    }
}

void TiledImage::CloneTo(TiledImage& dst) const {
    if (&dst == this) return;
    // Tiles of dst are overwritten or moved to where they are needed rather than freed
    // and made again: refreshing a working copy from its layer allocates nothing for
    // the tiles both already have, and few for the rest.
    dst.SetFillColor(FillColor());
    dst.ReuseTilesFor(*this);
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            const Surface* s = GetTile(tx, ty);
            if (!s) continue;
            Surface* d = dst.TileToOverwrite(tx, ty);
            if (d) std::memcpy(d->Pixels(), s->Pixels(), static_cast<size_t>(kTileMemory));
        }
    }
}

bool TiledImage::CloneTileFrom(const TiledImage& src, int32_t tx, int32_t ty) {
    if (&src == this || !IsTileIndexValid(tx, ty)) return false;
    const Surface* s = src.GetTile(tx, ty);
    if (!s) {
        DropTile(tx, ty);
        return true;
    }
    Surface* d = TileToOverwrite(tx, ty);
    if (!d) return false;
    std::memcpy(d->Pixels(), s->Pixels(), static_cast<size_t>(kTileMemory));
    return true;
}

// ---------------------------------------------------------------------------------------
// TiledImage: whole-image transforms
//
// The rules read pixel by pixel (GetPixel, then SetPixel over the whole image). Every
// SetPixel of the image creates its tile filled with FillColor(), which is also what
// GetPixel read there, so creating all those tiles first and then working along tile
// rows gives the same pixels and the same set of tiles.

namespace {

// Calls fn(tx, ty) for every valid tile index of b, row by row, until it returns false;
// false then.
template <class Fn>
bool ForEachTileIndex(const TileGrid& b, Fn&& fn) {
    for (int32_t ty = 0; b.IsTileIndexValid(0, ty); ++ty)
        for (int32_t tx = 0; b.IsTileIndexValid(tx, ty); ++tx)
            if (!fn(tx, ty)) return false;
    return true;
}

// Calls row(ty, sums) for the rows of tiles ty0..ty1: with parallel set in contiguous
// bands on the worker threads, each band gathering its own share of the sums (when
// given), merged at the end. The rows must be independent: each makes and drops only
// its own tiles (the blocks' slot tables exist already). False when a row returned
// false (the rows after it may not have run).
template <class Row>
bool InRowBands(int32_t ty0, int32_t ty1, bool parallel, ThumbnailSums* sums, Row&& row) {
    const int32_t rows = ty1 - ty0 + 1;
    int32_t bands = parallel ? std::min(rows, 2 * WorkerThreads()) : 1;
    std::vector<ThumbnailSums> shares;
    try {
        if (sums && bands > 1) shares.assign(static_cast<size_t>(bands), sums->Share());
    } catch (const std::bad_alloc&) {
        bands = 1;  // no memory for the shares: one band, on this thread
    }
    if (bands <= 1) {
        for (int32_t ty = ty0; ty <= ty1; ++ty)
            if (!row(ty, sums)) return false;
        return true;
    }
    std::atomic<bool> ok{true};
    ParallelFor(bands, [&](int32_t b) {
        ThumbnailSums* share = sums ? &shares[static_cast<size_t>(b)] : nullptr;
        const int32_t first = ty0 + rows * b / bands, end = ty0 + rows * (b + 1) / bands;
        for (int32_t ty = first; ty < end && ok; ++ty)
            if (!row(ty, share)) ok = false;
    });
    for (const ThumbnailSums& share : shares) sums->Merge(share);
    return ok;
}

// Whether a whole-image edit of so many tiles goes to the worker threads: not for the
// few tiles of a small or nearly empty image.
bool WorthThreads(int64_t tiles) {
    return tiles >= 64;
}

// Row y of the image as pointers into its tiles, one per tile column 0..T(Width - 1);
// every tile exists (EnsureImageTiles ran).
void TileRow(TiledImage& b, int32_t y, std::vector<uint32_t*>& out) {
    const int32_t n = TileGrid::TileOf(b.Width() - 1) + 1;
    out.resize(static_cast<size_t>(n));
    for (int32_t tx = 0; tx < n; ++tx)
        out[static_cast<size_t>(tx)] =
            b.GetTile(tx, TileGrid::TileOf(y))->PixelRow(TileGrid::OffsetInTile(y));
}

// out[k] := in[-k] for k = 0..n - 1 (in points at the last of n readable pixels).
void CopyReversed(uint32_t* out, const uint32_t* in, int32_t n) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in - k - 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; k < n; ++k) out[k] = in[-k];
}

// Pixels 0..Width - 1 of row y (fill colour where a tile is absent).
void ReadRow(const TiledImage& b, int32_t y, uint32_t* out) {
    for (int32_t x0 = 0; x0 < b.Width(); x0 += TileSize) {
        const int32_t n = std::min(TileSize, b.Width() - x0);
        const Surface* t = b.GetTile(TileGrid::TileOf(x0), TileGrid::TileOf(y));
        if (t)
            std::memcpy(out + x0, t->PixelRow(TileGrid::OffsetInTile(y)),
                        static_cast<size_t>(n) * 4);
        else
            std::fill_n(out + x0, n, b.FillColor());
    }
}

}  // namespace

void TiledImage::FlipVertical() {
    // Without every tile (memory ran out) the rows cannot be walked; the caller sees
    // the failure count and the image keeps its pixels.
    if (!EnsureImageTiles() || Width() < 1 || Height() < 1) return;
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

void TiledImage::FlipHorizontal() {
    // Without every tile (memory ran out) the rows cannot be walked; the caller sees
    // the failure count and the image keeps its pixels.
    if (!EnsureImageTiles() || Width() < 1 || Height() < 1) return;
    std::vector<uint32_t> buf(static_cast<size_t>(Width()));
    std::vector<uint32_t*> row;
    for (int32_t y = 0; y < Height(); ++y) {
        ReadRow(*this, y, buf.data());
        TileRow(*this, y, row);
        for (int32_t x = 0; x < Width(); ++x)
            row[static_cast<size_t>(x >> 6)][x & 63] = buf[static_cast<size_t>(Width() - 1 - x)];
    }
}

void TiledImage::Negate() {
    // Without every tile (memory ran out) the rows cannot be walked; the caller sees
    // the failure count and the image keeps its pixels.
    if (!EnsureImageTiles() || Width() < 1 || Height() < 1) return;
    std::vector<uint32_t*> row;
    for (int32_t y = 0; y < Height(); ++y) {
        TileRow(*this, y, row);
        for (size_t i = 0; i < row.size(); ++i) {
            const int32_t n = std::min(TileSize, Width() - static_cast<int32_t>(i) * TileSize);
            for (int32_t x = 0; x < n; ++x) row[i][x] = ~row[i][x];
        }
    }
}

void TiledImage::FinishTile(int32_t tx, int32_t ty, ThumbnailSums* sums) {
    CompactTile(tx, ty);
    if (sums)
        if (const Surface* t = GetTile(tx, ty)) sums->AddTile(tx, ty, *t);
}

bool TiledImage::FlipCompacted(bool vertical, ThumbnailSums* sums) {
    const int32_t W = Width(), H = Height();
    if (W < 1 || H < 1) {
        Compact();
        return true;
    }
    const uint32_t fill = FillColor();
    // Built aside and swapped in when complete.
    TiledImage out;
    out.SetSize(W, H);
    out.SetFillColor(fill);
    const int32_t lastTx = TileOf(W - 1), lastTy = TileOf(H - 1);
    // Whether result tile (tx, ty) of the image gets a pixel that is not the fill colour:
    // whether any of its source tiles (one or two tile rows or columns) is present.
    const auto needed = [&](int32_t tx, int32_t ty) {
        const int32_t iw = std::min(TileSize, W - tx * TileSize);
        const int32_t ih = std::min(TileSize, H - ty * TileSize);
        const int32_t lo = vertical ? H - (ty * TileSize + ih) : W - (tx * TileSize + iw);
        const int32_t hi = vertical ? H - 1 - ty * TileSize : W - 1 - tx * TileSize;
        if (HasTile(tx, ty)) return true;
        for (int32_t t = TileOf(lo); t <= TileOf(hi); ++t)
            if (vertical ? HasTile(tx, t) : HasTile(t, ty)) return true;
        return false;
    };
    // The tiles are made here, on the calling thread (the threads below only write
    // them); tiles wholly beyond the image edge, whose pixels do not move, are copied.
    if (!ForEachTileIndex(out, [&](int32_t tx, int32_t ty) {
            if (tx > lastTx || ty > lastTy) {
                if (HasTile(tx, ty) && !out.CloneTileFrom(*this, tx, ty)) return false;
                out.CompactTile(tx, ty);
                return true;
            }
            return !needed(tx, ty) || out.ImageTileToWrite(tx, ty) != nullptr;
        }))
        return false;
    const auto flipRow = [&](int32_t ty, ThumbnailSums* share) {
        for (int32_t tx = 0; tx <= lastTx && ty <= lastTy; ++tx) {
            Surface* d = out.GetTile(tx, ty);
            if (!d) continue;
            const Surface* old = GetTile(tx, ty);
            const int32_t iw = std::min(TileSize, W - tx * TileSize);
            const int32_t ih = std::min(TileSize, H - ty * TileSize);
            // The pixels beyond the image edge stay as they were.
            if ((iw < TileSize || ih < TileSize) && old)
                std::memcpy(d->Pixels(), old->Pixels(), sizeof(uint32_t) * TileSize * TileSize);
            // Bottom row first: tile rows are stored bottom-up, so the tile is written
            // forwards in memory (and a mirrored tile read so too).
            for (int32_t r = ih - 1; r >= 0; --r) {
                const int32_t y = ty * TileSize + r;
                uint32_t* row = d->PixelRow(r);
                if (vertical) {
                    const int32_t sy = H - 1 - y;
                    if (const Surface* s = GetTile(tx, TileOf(sy)))
                        composite::CopyShortRun(row, s->PixelRow(OffsetInTile(sy)), iw);
                    else
                        FillPixels(row, fill, iw);
                    continue;
                }
                for (int32_t i = 0; i < iw;) {
                    const int32_t sx = W - 1 - (tx * TileSize + i);
                    const int32_t run = std::min(OffsetInTile(sx) + 1, iw - i);
                    if (const Surface* s = GetTile(TileOf(sx), ty))
                        CopyReversed(row + i, s->PixelRow(OffsetInTile(y)) + OffsetInTile(sx), run);
                    else
                        FillPixels(row + i, fill, run);
                    i += run;
                }
            }
            out.FinishTile(tx, ty, share);
        }
        return true;
    };
    InRowBands(0, lastTy, WorthThreads(TileCount()), sums, flipRow);
    Swap(out);
    return true;
}

void TiledImage::EditTilesCompacted(const std::function<void(Surface&, int32_t, int32_t)>& edit,
                                    ThumbnailSums* sums) {
    int32_t rows = 0;
    while (IsTileIndexValid(0, rows)) ++rows;
    InRowBands(0, rows - 1, WorthThreads(TileCount()), sums, [&](int32_t ty, ThumbnailSums* share) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            if (Surface* t = GetTile(tx, ty)) {
                edit(*t, tx, ty);
                FinishTile(tx, ty, share);
            }
        }
        return true;
    });
}

bool TiledImage::NegateCompacted(ThumbnailSums* sums) {
    const int32_t W = Width(), H = Height();
    if (W < 1 || H < 1) {
        Compact();
        return true;
    }
    const int32_t lastTx = TileOf(W - 1), lastTy = TileOf(H - 1);
    // Every tile of the image is made first (its pixels set below), so that running out
    // of memory changes nothing.
    std::vector<uint8_t> made(static_cast<size_t>(lastTx + 1) * (lastTy + 1));
    for (int32_t ty = 0; ty <= lastTy; ++ty) {
        for (int32_t tx = 0; tx <= lastTx; ++tx) {
            if (HasTile(tx, ty)) continue;
            if (!TileToOverwrite(tx, ty)) {
                for (int32_t k = 0; k < static_cast<int32_t>(made.size()); ++k)
                    if (made[static_cast<size_t>(k)]) DropTile(k % (lastTx + 1), k / (lastTx + 1));
                return false;
            }
            made[static_cast<size_t>(ty) * (lastTx + 1) + tx] = 1;
        }
    }
    const uint32_t fill = FillColor();
    const auto negateRow = [&](int32_t ty, ThumbnailSums* share) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            Surface* t = GetTile(tx, ty);
            if (!t) continue;
            if (tx <= lastTx && ty <= lastTy) {
                const int32_t iw = std::min(TileSize, W - tx * TileSize);
                const int32_t ih = std::min(TileSize, H - ty * TileSize);
                if (made[static_cast<size_t>(ty) * (lastTx + 1) + tx]) {
                    // A tile that was absent: the complement of the fill colour inside the
                    // image, the fill colour beyond it. Never uniform.
                    for (int32_t r = TileSize - 1; r >= 0; --r) {
                        uint32_t* row = t->PixelRow(r);
                        const int32_t n = r < ih ? iw : 0;
                        FillPixels(row, ~fill, n);
                        FillPixels(row + n, fill, TileSize - n);
                    }
                    if (share) share->AddTile(tx, ty, *t);
                    continue;
                }
                // Bottom row first: forwards in memory.
                for (int32_t r = ih - 1; r >= 0; --r) ComplementPixels(t->PixelRow(r), iw);
            }
            FinishTile(tx, ty, share);
        }
        return true;
    };
    int32_t rows = 0;
    while (IsTileIndexValid(0, rows)) ++rows;
    InRowBands(0, rows - 1, WorthThreads(TileCount()), sums, negateRow);
    return true;
}

void TiledImage::Rotate180To(TiledImage& dst) const {
    HalfTurnTo(dst, false);
}

void TiledImage::Rotate180IntoEmpty(TiledImage& dst) const {
    if (dst.TileCount() != 0 || dst.FillColor() != FillColor()) return;
    HalfTurnTo(dst, true);
}

bool TiledImage::HalfTurnCompacted(ThumbnailSums* sums) {
    TiledImage turned;
    turned.SetSize(Width(), Height());
    turned.SetFillColor(FillColor());
    HalfTurnTo(turned, true, true, sums);
    if (turned.AllocationFailures() != 0) return false;
    Swap(turned);
    return true;
}

void TiledImage::HalfTurnTo(TiledImage& dst, bool skipAbsent, bool compact,
                            ThumbnailSums* sums) const {
    if (&dst == this || dst.Width() != Width() || dst.Height() != Height()) return;
    const int32_t W = Width(), H = Height();
    if (W < 1 || H < 1) return;
    const uint32_t fill = FillColor();
    const int32_t lastTx = TileOf(W - 1), lastTy = TileOf(H - 1);
    // Whether any source tile under destination tile (tx, ty) is present.
    const auto anySource = [&](int32_t tx, int32_t ty) {
        const int32_t n = std::min(TileSize, W - tx * TileSize);
        const int32_t rowsIn = std::min(TileSize, H - ty * TileSize);
        const int32_t sx1 = W - 1 - tx * TileSize, sx0 = sx1 - (n - 1);
        const int32_t sy1 = H - 1 - ty * TileSize, sy0 = sy1 - (rowsIn - 1);
        for (int32_t sty = TileOf(sy0); sty <= TileOf(sy1); ++sty)
            for (int32_t stx = TileOf(sx0); stx <= TileOf(sx1); ++stx)
                if (HasTile(stx, sty)) return true;
        return false;
    };
    // Every tile holding image pixels exists afterwards, as with the pixel rule; only
    // tiles reaching beyond the image edge need the fill colour first, for the pixels
    // there (which the rule never writes). They are made on the calling thread.
    ForEachTileIndex(dst, [&](int32_t tx, int32_t ty) {
        if (tx <= lastTx && ty <= lastTy && (!skipAbsent || anySource(tx, ty)))
            dst.ImageTileToWrite(tx, ty);
        return true;
    });
    // Destination tile by tile: each of its rows comes, read backwards, from one source
    // row in at most two source tiles.
    const auto turnRow = [&](int32_t ty, ThumbnailSums* share) {
        const int32_t rowsIn = std::min(TileSize, H - ty * TileSize);
        for (int32_t tx = 0; tx <= lastTx; ++tx) {
            Surface* d = dst.GetTile(tx, ty);
            if (!d) continue;
            const int32_t n = std::min(TileSize, W - tx * TileSize);
            // Source column of the tile's first pixel; the others follow downwards.
            const int32_t first = W - 1 - tx * TileSize;
            // Bottom row first: the tile is written forwards in memory.
            for (int32_t r = rowsIn - 1; r >= 0; --r) {
                const int32_t sy = H - 1 - (ty * TileSize + r);
                uint32_t* out = d->PixelRow(r);
                for (int32_t i = 0; i < n;) {
                    const int32_t sx = first - i;
                    const int32_t run = std::min(OffsetInTile(sx) + 1, n - i);
                    if (const Surface* s = GetTile(TileOf(sx), TileOf(sy))) {
                        CopyReversed(out + i, s->PixelRow(OffsetInTile(sy)) + OffsetInTile(sx),
                                     run);
                    } else {
                        FillPixels(out + i, fill, run);
                    }
                    i += run;
                }
            }
            if (compact) dst.FinishTile(tx, ty, share);
        }
        return true;
    };
    InRowBands(0, lastTy, WorthThreads(TileCount()), compact ? sums : nullptr, turnRow);
}

bool TiledImage::OffsetCompacted(int32_t dx, int32_t dy, ThumbnailSums* sums) {
    TiledImage moved;
    moved.SetSize(Width(), Height());
    moved.SetFillColor(FillColor());
    // The image's pixels (x, y) land at (x + dx, y + dy), as far as the grid reaches: as
    // in CopyRectTo, whose rule this follows destination tile by destination tile with
    // both fill colours equal.
    int32_t x = 0, y = 0, w = Width(), h = Height(), lx = dx, ly = dy;
    if (ClipTransfer(x, y, w, h, lx, ly, 0, 0, GridPixelWidth(), GridPixelHeight(), 0, 0,
                     moved.GridPixelWidth(), moved.GridPixelHeight())) {
        const int32_t sx = lx - x, sy = ly - y;  // landing minus source (both in the grids)
        // Whole tiles wholly inside the image move when the offset is one of whole tiles.
        const bool aligned = OffsetInTile(sx) == 0 && OffsetInTile(sy) == 0;
        const uint32_t fill = FillColor();
        const bool parallel = WorthThreads(TileCount());  // counted before tiles move
        const int32_t tx0 = TileOf(lx), tx1 = TileOf(lx + w - 1);
        const int32_t ty0 = TileOf(ly), ty1 = TileOf(ly + h - 1);
        // The landing area in destination tile (tx, ty), [px0, px1) x [py0, py1).
        struct Landing {
            int32_t px0, px1, py0, py1;
            bool whole;
        };
        const auto landing = [&](int32_t tx, int32_t ty) {
            const int32_t left = tx * TileSize, top = ty * TileSize;
            Landing l{std::max(lx, left), std::min(lx + w, left + TileSize), std::max(ly, top),
                      std::min(ly + h, top + TileSize), false};
            l.whole = l.px1 - l.px0 == TileSize && l.py1 - l.py0 == TileSize;
            return l;
        };
        // Whether a source tile under the landing area is present (else it would read
        // the fill colour, as the absent tile does).
        const auto anySource = [&](const Landing& l) {
            for (int32_t t = TileOf(l.py0 - sy); t <= TileOf(l.py1 - 1 - sy); ++t)
                for (int32_t s = TileOf(l.px0 - sx); s <= TileOf(l.px1 - 1 - sx); ++s)
                    if (HasTile(s, t)) return true;
            return false;
        };
        // On the calling thread: the tiles that receive copied pixels are made first, and
        // then, when nothing ran out of memory (this image is still whole), the tiles that
        // move are taken over.
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            for (int32_t tx = tx0; tx <= tx1; ++tx) {
                const Landing l = landing(tx, ty);
                if ((aligned && l.whole) || !anySource(l)) continue;
                if (!(l.whole ? moved.TileToOverwrite(tx, ty) : moved.WritableTile(tx, ty)))
                    return false;
            }
        }
        if (aligned) {
            if (!moved.MakeTable()) return false;
            for (int32_t ty = ty0; ty <= ty1; ++ty) {
                for (int32_t tx = tx0; tx <= tx1; ++tx) {
                    const Landing l = landing(tx, ty);
                    if (!l.whole) continue;
                    if (std::unique_ptr<Plane> tile =
                            TakeTile(TileOf(l.px0 - sx), TileOf(l.py0 - sy)))
                        moved.PutTile(tx, ty, std::move(tile));
                }
            }
        }
        const auto moveRow = [&](int32_t ty, ThumbnailSums* share) {
            for (int32_t tx = tx0; tx <= tx1; ++tx) {
                Surface* d = moved.GetTile(tx, ty);
                if (!d) continue;
                const Landing l = landing(tx, ty);
                if (!(aligned && l.whole)) {
                    // Source columns c0..c1 and rows alike: at most two by two tiles.
                    const int32_t c0 = l.px0 - sx, c1 = l.px1 - 1 - sx;
                    // Bottom row first: tile rows are stored bottom-up, so this reads and
                    // writes forwards in memory.
                    for (int32_t py = l.py1 - 1; py >= l.py0; --py) {
                        const int32_t row = py - sy;
                        uint32_t* out = d->PixelRow(py - ty * TileSize) + (l.px0 - tx * TileSize);
                        for (int32_t c = c0; c <= c1;) {
                            const int32_t run = std::min(TileSize - OffsetInTile(c), c1 + 1 - c);
                            if (const Surface* s = GetTile(TileOf(c), TileOf(row)))
                                composite::CopyShortRun(
                                    out + (c - c0),
                                    s->PixelRow(OffsetInTile(row)) + OffsetInTile(c), run);
                            else
                                FillPixels(out + (c - c0), fill, run);
                            c += run;
                        }
                    }
                }
                moved.FinishTile(tx, ty, share);
            }
            return true;
        };
        InRowBands(ty0, ty1, parallel, sums, moveRow);
    }
    Swap(moved);
    return true;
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

struct ThumbGrid {
    int32_t sx, sy, bx, by;
    int32_t c0, c1, r0, r1;  // thumb columns and rows to redo, inclusive
};

bool MakeThumbGrid(int32_t W, int32_t H, int32_t tw, int32_t th, int32_t x0, int32_t y0, int32_t wA,
                   int32_t hA, ThumbGrid& g) {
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

int32_t SampleBase(int32_t step, int32_t index) {
    return static_cast<int32_t>((static_cast<uint32_t>(step) * static_cast<uint32_t>(index)) >> 10);
}

#if defined(__SSE2__)
uint32_t HorizontalSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}
#endif

// The sum of n <= 64 bytes.
uint32_t SumBytes(const uint8_t* p, int32_t n) {
    uint32_t sum = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        __m128i acc = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            acc = _mm_add_epi64(acc, _mm_sad_epu8(v, _mm_setzero_si128()));
        }
        acc = _mm_add_epi64(acc, _mm_unpackhi_epi64(acc, acc));
        sum = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
    }
#endif
    for (; i < n; ++i) sum += p[i];
    return sum;
}

// The four byte sums of a set of samples.
struct ByteSums {
    uint64_t b = 0, g = 0, r = 0, a = 0;

    void AddTimes(uint32_t p, uint64_t n) {
        b += (p & 0xFF) * n;
        g += ((p >> 8) & 0xFF) * n;
        r += ((p >> 16) & 0xFF) * n;
        a += (p >> 24) * n;
    }
    // n <= 64 pixels. Blue and red, and green and alpha, are summed in the two 16-bit
    // halves of one 32-bit value each: 64 times 255 stays below 65536.
    void AddRun(const uint32_t* p, int32_t n) {
        uint32_t br = 0, ga = 0;
        int32_t i = 0;
#if defined(__SSE2__)
        if (n >= 4) {
            const __m128i mask = _mm_set1_epi32(0x00FF00FF);
            __m128i vbr = _mm_setzero_si128(), vga = _mm_setzero_si128();
            for (; i + 4 <= n; i += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                vbr = _mm_add_epi32(vbr, _mm_and_si128(v, mask));
                vga = _mm_add_epi32(vga, _mm_and_si128(_mm_srli_epi32(v, 8), mask));
            }
            br = HorizontalSum(vbr);
            ga = HorizontalSum(vga);
        }
#endif
        for (; i < n; ++i) {
            br += p[i] & 0x00FF00FFu;
            ga += (p[i] >> 8) & 0x00FF00FFu;
        }
        b += br & 0xFFFF;
        r += br >> 16;
        g += ga & 0xFFFF;
        a += ga >> 16;
    }
    void AddScaled(const ByteSums& s, uint64_t n) {
        b += s.b * n;
        g += s.g * n;
        r += s.r * n;
        a += s.a * n;
    }
};

// The byte sums of the n <= 64 pixels from column x of a tile's rows y0..y1 (tile
// rows). Blue and red, and green and alpha, go into the two 16-bit halves of 32-bit
// lanes as in AddRun, for up to sixteen rows at a time (16 x 16 x 255 < 65536 per half),
// and the halves are taken apart before the lanes are added.
ByteSums SumTileBlock(const Surface& tile, int32_t x, int32_t n, int32_t y0, int32_t y1) {
    ByteSums sums;
    // Rows are stored bottom-up: from y1 upwards is forwards in memory.
    for (int32_t bottom = y1; bottom >= y0; bottom -= 16) {
        const int32_t top = std::max(y0, bottom - 15);
        uint32_t b = 0, g = 0, r = 0, a = 0;
#if defined(__SSE2__)
        const __m128i mask = _mm_set1_epi32(0x00FF00FF);
        const __m128i low = _mm_set1_epi32(0xFFFF);
        __m128i vbr = _mm_setzero_si128(), vga = _mm_setzero_si128();
#endif
        uint32_t br = 0, ga = 0;
        for (int32_t y = bottom; y >= top; --y) {
            const uint32_t* p = tile.PixelRow(y) + x;
            int32_t i = 0;
#if defined(__SSE2__)
            for (; i + 4 <= n; i += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                vbr = _mm_add_epi32(vbr, _mm_and_si128(v, mask));
                vga = _mm_add_epi32(vga, _mm_and_si128(_mm_srli_epi32(v, 8), mask));
            }
#endif
            for (; i < n; ++i) {
                br += p[i] & 0x00FF00FFu;
                ga += (p[i] >> 8) & 0x00FF00FFu;
            }
        }
#if defined(__SSE2__)
        b = HorizontalSum(_mm_and_si128(vbr, low));
        r = HorizontalSum(_mm_srli_epi32(vbr, 16));
        g = HorizontalSum(_mm_and_si128(vga, low));
        a = HorizontalSum(_mm_srli_epi32(vga, 16));
#endif
        sums.b += b + (br & 0xFFFF);
        sums.r += r + (br >> 16);
        sums.g += g + (ga & 0xFFFF);
        sums.a += a + (ga >> 16);
    }
    return sums;
}

// A sample window along one axis with reads clamped to 0..size - 1 (size >= 1): the
// positions lo..hi once each, and position size - 1 another `extra` times.
struct ClampedWindow {
    int32_t lo, hi, extra;
};

ClampedWindow ClampWindow(int32_t base, int32_t span, int32_t size) {
    const int32_t last = size - 1;
    const int32_t lo = std::min(base, last);
    const int32_t hi = static_cast<int32_t>(std::min<int64_t>(int64_t{base} + span, last));
    return {lo, hi, span + 1 - (hi - lo + 1)};
}

// The samples of one window pair that lie in the tile whose top left pixel is (left,
// top): columns a..b and rows y0..y1, each once, with column b counted another colExtra
// times and row y1 another rowExtra times (the clamped reads past the image's last
// column and row). A null tile reads fill everywhere.
ByteSums BoxPart(const Surface* tile, uint32_t fill, int32_t left, int32_t top, int32_t a,
                 int32_t b, uint64_t colExtra, int32_t y0, int32_t y1, uint64_t rowExtra) {
    ByteSums s;
    if (!tile) {
        s.AddTimes(fill, (uint64_t(b - a + 1) + colExtra) * (uint64_t(y1 - y0 + 1) + rowExtra));
        return s;
    }
    const int32_t x = a - left, n = b - a + 1, r0 = y0 - top, r1 = y1 - top;
    s = SumTileBlock(*tile, x, n, r0, r1);
    if (colExtra > 0) s.AddScaled(SumTileBlock(*tile, b - left, 1, r0, r1), colExtra);
    if (rowExtra > 0) {
        const uint32_t* p = tile->PixelRow(r1) + x;
        ByteSums last;
        last.AddRun(p, n);
        if (colExtra > 0) last.AddTimes(p[n - 1], colExtra);
        s.AddScaled(last, rowExtra);
    }
    return s;
}

uint32_t MeanPixel(const ByteSums& sum, uint64_t count) {
    return static_cast<uint32_t>((sum.a / count) << 24 | (sum.r / count) << 16 |
                                 (sum.g / count) << 8 | (sum.b / count));
}

}  // namespace

void TiledImage::RenderThumbnailRect(Surface& thumb, int32_t x0, int32_t y0, int32_t wA,
                                     int32_t hA) const {
    ThumbGrid g;
    if (!MakeThumbGrid(Width(), Height(), thumb.Width(), thumb.Height(), x0, y0, wA, hA, g)) return;
    const int32_t W = Width(), H = Height();
    if (W < 1 || H < 1) {
        // Every sample reads the fill colour, and so does every mean.
        for (int32_t ty = g.r0; ty <= g.r1; ++ty)
            for (int32_t tx = g.c0; tx <= g.c1; ++tx) thumb.SetPixel(tx, ty, FillColor());
        return;
    }
    const uint64_t count = uint64_t(g.bx + 1) * uint64_t(g.by + 1);
    const uint32_t fill = FillColor();
    const int32_t cols = g.c1 - g.c0 + 1;
    std::vector<ClampedWindow> windows(static_cast<size_t>(cols));
    for (int32_t c = 0; c < cols; ++c)
        windows[static_cast<size_t>(c)] = ClampWindow(SampleBase(g.sx, g.c0 + c), g.bx, W);
    const int32_t lastCol = TileOf(W - 1);
    // The samples are summed straight from tile memory, one tile at a time in memory
    // order, each sample row once with its weight (only the last image row repeats,
    // when the box reaches past it; likewise the last column). Each thumb row is summed
    // on its own, a row per thread for a large image.
    const auto renderRow = [&](int32_t ty) {
        const ClampedWindow rows = ClampWindow(SampleBase(g.sy, ty), g.by, H);
        std::vector<ByteSums> sums(static_cast<size_t>(cols));
        int32_t c = 0;  // the first thumb column whose window reaches the tile column
        for (int32_t tc = TileOf(windows[0].lo); tc <= lastCol; ++tc) {
            const int32_t left = tc * TileSize, right = left + TileSize - 1;
            while (c < cols && windows[static_cast<size_t>(c)].hi < left) ++c;
            if (c == cols) break;
            for (int32_t tr = TileOf(rows.lo); tr <= TileOf(rows.hi); ++tr) {
                const Surface* tile = GetTile(tc, tr);
                const int32_t top = tr * TileSize;
                const int32_t yLo = std::max(rows.lo, top);
                const int32_t yHi = std::min(rows.hi, top + TileSize - 1);
                const uint64_t rowExtra = yHi == H - 1 ? uint64_t(rows.extra) : 0;
                for (int32_t k = c; k < cols; ++k) {
                    const ClampedWindow& win = windows[static_cast<size_t>(k)];
                    if (win.lo > right) break;
                    const int32_t a = std::max(win.lo, left), b = std::min(win.hi, right);
                    const uint64_t colExtra = b == W - 1 ? uint64_t(win.extra) : 0;
                    sums[static_cast<size_t>(k)].AddScaled(
                        BoxPart(tile, fill, left, top, a, b, colExtra, yLo, yHi, rowExtra), 1);
                }
            }
        }
        for (int32_t k = 0; k < cols; ++k)
            thumb.SetPixel(g.c0 + k, ty, MeanPixel(sums[static_cast<size_t>(k)], count));
    };
    // Threads only for many samples (a whole thumbnail of a large image), not for the
    // few rows a stroke's rectangle redraws.
    constexpr int64_t kParallelSamples = int64_t{1} << 22;
    const int64_t samples = int64_t{g.r1 - g.r0 + 1} * cols * int64_t(count);
    if (samples >= kParallelSamples && g.r1 > g.r0) {
        ParallelFor(g.r1 - g.r0 + 1, [&](int32_t k) { renderRow(g.r0 + k); });
    } else {
        for (int32_t ty = g.r0; ty <= g.r1; ++ty) renderRow(ty);
    }
}

// ---------------------------------------------------------------------------------------
// ThumbnailSums

namespace {

// For each tile along one axis of an image of `size` pixels, the windows that meet it:
// windows are ordered and both their ends rise with their number, so they form a run.
template <class Window>
void WindowsPerTile(const std::vector<Window>& windows, int32_t size, std::vector<int32_t>& first,
                    std::vector<int32_t>& end) {
    const int32_t tiles = TileGrid::TileOf(size - 1) + 1;
    first.assign(static_cast<size_t>(tiles), 0);
    end.assign(static_cast<size_t>(tiles), 0);
    const int32_t n = static_cast<int32_t>(windows.size());
    int32_t k = 0;
    for (int32_t t = 0; t < tiles; ++t) {
        const int32_t lo = t * TileSize, hi = lo + TileSize - 1;
        while (k < n && windows[static_cast<size_t>(k)].hi < lo) ++k;
        int32_t e = k;
        while (e < n && windows[static_cast<size_t>(e)].lo <= hi) ++e;
        first[static_cast<size_t>(t)] = k;
        end[static_cast<size_t>(t)] = e;
    }
}

}  // namespace

bool ThumbnailSums::Start(int32_t width, int32_t height, uint32_t fill, int32_t thumbWidth,
                          int32_t thumbHeight) {
    sums_.clear();
    ThumbGrid g;
    if (width < 1 || height < 1 ||
        !MakeThumbGrid(width, height, thumbWidth, thumbHeight, 0, 0, thumbWidth, thumbHeight, g))
        return false;
    width_ = width;
    height_ = height;
    fill_ = fill;
    thumbWidth_ = thumbWidth;
    count_ = uint64_t(g.bx + 1) * uint64_t(g.by + 1);
    columns_.resize(static_cast<size_t>(thumbWidth));
    rows_.resize(static_cast<size_t>(thumbHeight));
    for (int32_t c = 0; c < thumbWidth; ++c) {
        const ClampedWindow w = ClampWindow(SampleBase(g.sx, c), g.bx, width);
        columns_[static_cast<size_t>(c)] = {w.lo, w.hi, w.extra};
    }
    for (int32_t r = 0; r < thumbHeight; ++r) {
        const ClampedWindow w = ClampWindow(SampleBase(g.sy, r), g.by, height);
        rows_[static_cast<size_t>(r)] = {w.lo, w.hi, w.extra};
    }
    WindowsPerTile(columns_, width, columnFirst_, columnEnd_);
    WindowsPerTile(rows_, height, rowFirst_, rowEnd_);
    sums_.assign(size_t{4} * columns_.size() * rows_.size(), 0);
    return true;
}

void ThumbnailSums::AddTile(int32_t tx, int32_t ty, const Surface& tile) {
    if (!Started() || tx < 0 || ty < 0 || tx >= static_cast<int32_t>(columnFirst_.size()) ||
        ty >= static_cast<int32_t>(rowFirst_.size()))
        return;
    const int32_t left = tx * TileSize, top = ty * TileSize;
    const int32_t right = left + TileSize - 1, bottom = top + TileSize - 1;
    for (int32_t j = rowFirst_[static_cast<size_t>(ty)]; j < rowEnd_[static_cast<size_t>(ty)];
         ++j) {
        const Window& row = rows_[static_cast<size_t>(j)];
        const int32_t y0 = std::max(row.lo, top), y1 = std::min(row.hi, bottom);
        const uint64_t rowExtra = y1 == height_ - 1 ? uint64_t(row.extra) : 0;
        uint64_t* out = sums_.data() + size_t{4} * (size_t(j) * size_t(thumbWidth_));
        for (int32_t k = columnFirst_[static_cast<size_t>(tx)];
             k < columnEnd_[static_cast<size_t>(tx)]; ++k) {
            const Window& col = columns_[static_cast<size_t>(k)];
            const int32_t a = std::max(col.lo, left), b = std::min(col.hi, right);
            const uint64_t colExtra = b == width_ - 1 ? uint64_t(col.extra) : 0;
            const ByteSums s = BoxPart(&tile, fill_, left, top, a, b, colExtra, y0, y1, rowExtra);
            const ByteSums f = BoxPart(nullptr, fill_, left, top, a, b, colExtra, y0, y1, rowExtra);
            uint64_t* p = out + size_t{4} * size_t(k);
            p[0] += s.b - f.b;
            p[1] += s.g - f.g;
            p[2] += s.r - f.r;
            p[3] += s.a - f.a;
        }
    }
}

ThumbnailSums ThumbnailSums::Share() const {
    ThumbnailSums share = *this;
    std::fill(share.sums_.begin(), share.sums_.end(), 0);
    return share;
}

void ThumbnailSums::Merge(const ThumbnailSums& other) {
    if (other.sums_.size() != sums_.size()) return;
    for (size_t i = 0; i < sums_.size(); ++i) sums_[i] += other.sums_[i];
}

void ThumbnailSums::WriteTo(Surface& thumb) const {
    if (!Started()) return;
    ByteSums all;
    all.AddTimes(fill_, count_);
    const int32_t tw = static_cast<int32_t>(columns_.size()),
                  th = static_cast<int32_t>(rows_.size());
    for (int32_t r = 0; r < th; ++r) {
        for (int32_t c = 0; c < tw; ++c) {
            const uint64_t* p = sums_.data() + size_t{4} * (size_t(r) * size_t(tw) + size_t(c));
            ByteSums sum;
            sum.b = all.b + p[0];
            sum.g = all.g + p[1];
            sum.r = all.r + p[2];
            sum.a = all.a + p[3];
            thumb.SetPixel(c, r, MeanPixel(sum, count_));
        }
    }
}

// ---------------------------------------------------------------------------------------
// TiledMask

void RiseLog::AddRow(int32_t y, int32_t x0, int32_t x1) {
    constexpr Span none{INT32_MAX, INT32_MIN};
    // Dabs reach a few rows beyond the rows held so far: room is kept for them.
    constexpr int32_t headroom = 32;
    if (rows_.empty()) {
        top_ = y - headroom;
        rows_.assign(headroom, none);
        rows_.push_back({x0, x1});
        return;
    }
    if (y < top_) {
        rows_.insert(rows_.begin(), static_cast<size_t>(top_ - y), none);
        top_ = y;
    } else {
        rows_.resize(static_cast<size_t>(y - top_) + 1 + headroom, none);
    }
    Span& s = rows_[static_cast<size_t>(y - top_)];
    s.lo = std::min(s.lo, x0);
    s.hi = std::max(s.hi, x1);
}

Plane* TiledMask::NewTile(int32_t tx, int32_t ty, bool clear) {
    auto tile = MakeTile<MaskTile>();
    if (!tile) {
        NoteAllocationFailure();
        return nullptr;
    }
    if (clear)
        std::memset(tile->Pixels(), 0, size_t{TileSize} * TileSize);
    else
        MarkUnwritten(*tile, size_t{TileSize} * TileSize);
    Plane* raw = tile.get();
    PutTile(tx, ty, std::move(tile));
    return raw;
}

Plane* TiledMask::WritableTile(int32_t tx, int32_t ty) {
    if (!IsTileIndexValid(tx, ty)) return nullptr;
    if (Plane* t = GetTile(tx, ty)) return t;
    return NewTile(tx, ty, true);
}

bool TiledMask::EnsureChannelTileAt(int32_t x, int32_t y) {
    if (x < 0 || y < 0) return false;
    return WritableTile(TileOf(x), TileOf(y)) != nullptr;
}

void TiledMask::BlendChannelValue(int32_t x, int32_t y, uint8_t v, uint8_t alpha) {
    if (x < 0 || y < 0) return;
    if (Plane* t = WritableTile(TileOf(x), TileOf(y)))
        t->BlendValue(OffsetInTile(x), OffsetInTile(y), v, alpha);
}

void TiledMask::FillChannelRect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t v) {
    int32_t dx = x, dy = y;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), -kUnbounded,
                      -kUnbounded, kUnbounded, kUnbounded))
        return;
    ForEachPart(x, y, w, h, [&](const TilePart& p) {
        if (Plane* t = WritableTile(p.tx, p.ty)) t->FillRect(p.x, p.y, p.w, p.h, v);
    });
}

void TiledMask::CombineChannelRect(TiledMask& dst, int32_t x, int32_t y, int32_t w, int32_t h,
                                   int32_t dx, int32_t dy, uint8_t mode) const {
    if (&dst == this || mode > cmSubtract) return;
    if (!ClipTransfer(x, y, w, h, dx, dy, 0, 0, GridPixelWidth(), GridPixelHeight(), 0, 0,
                      dst.GridPixelWidth(), dst.GridPixelHeight()))
        return;
    // An absent source tile is 0 everywhere: it clears under copy and AND and changes
    // nothing under add and subtract; an absent destination tile is 0 already.
    const bool absentClears = mode == cmCopy || mode == cmAnd;
    ForEachPart(x, y, w, h, [&](const TilePart& p) {
        const Plane* s = GetTile(p.tx, p.ty);
        if (!s && !absentClears) return;
        ForEachLanding(dx + p.ox, dy + p.oy, p.w, p.h,
                       [&](int32_t tx, int32_t ty, int32_t ax, int32_t ay, int32_t aw, int32_t ah,
                           int32_t sx, int32_t sy) {
                           if (!s) {
                               if (Plane* d = dst.GetTile(tx, ty)) d->FillRect(ax, ay, aw, ah, 0);
                               return;
                           }
                           Plane* d = dst.WritableTile(tx, ty);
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

void TiledMask::CloneTo(TiledMask& dst) const {
    if (&dst == this) return;
    // As TiledImage::CloneTo: dst's tiles are reused.
    dst.SetFillColor(FillColor());
    dst.ReuseTilesFor(*this);
    for (int32_t ty = 0; IsTileIndexValid(0, ty); ++ty) {
        for (int32_t tx = 0; IsTileIndexValid(tx, ty); ++tx) {
            const Plane* s = GetTile(tx, ty);
            if (!s || !dst.IsTileIndexValid(tx, ty)) continue;
            Plane* d = dst.GetTile(tx, ty);
            if (!d) d = dst.NewTile(tx, ty, false);
            if (d) std::memcpy(d->Pixels(), s->Pixels(), size_t{TileSize} * TileSize);
        }
    }
}

void TiledMask::RenderChannelThumbnail(Surface& thumb, int32_t x0, int32_t y0, int32_t wA,
                                       int32_t hA) const {
    ThumbGrid g;
    if (!MakeThumbGrid(Width(), Height(), thumb.Width(), thumb.Height(), x0, y0, wA, hA, g)) return;
    const uint64_t count = uint64_t(g.bx + 1) * uint64_t(g.by + 1);
    const int32_t cols = g.c1 - g.c0 + 1;
    // Samples are not clamped: beyond the image they read the tile there, and 0 past
    // the valid tiles, so each window is cut to the grid and the rest adds nothing.
    const int32_t gridW = GridPixelWidth(), gridH = GridPixelHeight();
    std::vector<int32_t> lo(static_cast<size_t>(cols)), hi(static_cast<size_t>(cols));
    for (int32_t c = 0; c < cols; ++c) {
        lo[static_cast<size_t>(c)] = SampleBase(g.sx, g.c0 + c);
        hi[static_cast<size_t>(c)] = static_cast<int32_t>(
            std::min<int64_t>(int64_t{lo[static_cast<size_t>(c)]} + g.bx, gridW - 1));
    }
    std::vector<uint64_t> sums(static_cast<size_t>(cols));
    // Summed straight from tile memory, one present tile at a time, as in
    // TiledImage::RenderThumbnailRect.
    for (int32_t ty = g.r0; ty <= g.r1; ++ty) {
        const int32_t rowLo = SampleBase(g.sy, ty);
        const int32_t rowHi =
            static_cast<int32_t>(std::min<int64_t>(int64_t{rowLo} + g.by, gridH - 1));
        std::fill(sums.begin(), sums.end(), 0);
        int32_t c = 0;  // the first thumb column whose window reaches the tile column
        for (int32_t tc = TileOf(lo[0]); tc < gridW / TileSize && rowLo <= rowHi; ++tc) {
            const int32_t left = tc * TileSize, right = left + TileSize - 1;
            while (c < cols && hi[static_cast<size_t>(c)] < left) ++c;
            if (c == cols) break;
            for (int32_t tr = TileOf(rowLo); tr <= TileOf(rowHi); ++tr) {
                const Plane* tile = GetTile(tc, tr);
                if (!tile) continue;
                const int32_t yLo = std::max(rowLo, tr * TileSize);
                const int32_t yHi = std::min(rowHi, tr * TileSize + TileSize - 1);
                for (int32_t y = yHi; y >= yLo; --y) {
                    const uint8_t* p = tile->Row(OffsetInTile(y));
                    for (int32_t k = c; k < cols; ++k) {
                        const int32_t a = std::max(lo[static_cast<size_t>(k)], left);
                        if (a > right) break;
                        const int32_t b = std::min(hi[static_cast<size_t>(k)], right);
                        sums[static_cast<size_t>(k)] += SumBytes(p + (a - left), b - a + 1);
                    }
                }
            }
        }
        for (int32_t k = 0; k < cols; ++k) {
            const uint32_t m = static_cast<uint32_t>(sums[static_cast<size_t>(k)] / count);
            thumb.BlendPixel(g.c0 + k, ty, 0xFF000000u + m * 0x010101u, 255);
        }
    }
}

}  // namespace brisolan
