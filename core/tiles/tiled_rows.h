// Row access to tiled blocks for the brush and geometry kernels: whole runs of pixels
// or mask values read and written tile by tile, with exactly the semantics of the
// per-pixel accessors named at each function. Internal to the core.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tiles/tiled_image.h"

namespace brisolan::blockrows {

// Reads pixels xa..xb of row y of an image as GetPixelChannels sees them (coordinates
// clamped into the image; an empty image reads its fill colour).
inline void ReadClampedRow(const TiledImage& img, int64_t y, int64_t xa, int64_t xb,
                           uint32_t* out) {
    const int64_t w = img.Width(), h = img.Height();
    const int64_t n = xb - xa + 1;
    if (w < 1 || h < 1) {
        std::fill(out, out + n, img.FillColor());
        return;
    }
    const int32_t cy = static_cast<int32_t>(std::clamp<int64_t>(y, 0, h - 1));
    const int64_t ia = std::max<int64_t>(xa, 0), ib = std::min<int64_t>(xb, w - 1);
    if (ia > ib) {  // the whole run lies beside the image
        std::fill(out, out + n, img.GetPixel(xb < 0 ? 0 : static_cast<int32_t>(w - 1), cy));
        return;
    }
    if (xa < ia) std::fill(out, out + (ia - xa), img.GetPixel(0, cy));
    const int32_t ty = TileGrid::TileOf(cy), oy = TileGrid::OffsetInTile(cy);
    for (int64_t x = ia; x <= ib;) {
        const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
        const int64_t segEnd = std::min<int64_t>(ib + 1, int64_t{tx + 1} * TileSize);
        uint32_t* dst = out + (x - xa);
        if (const Surface* t = img.GetTile(tx, ty)) {
            const uint32_t* src = t->PixelRow(oy) + TileGrid::OffsetInTile(static_cast<int32_t>(x));
            std::memcpy(dst, src, static_cast<size_t>(segEnd - x) * 4);
        } else {
            std::fill(dst, dst + (segEnd - x), img.FillColor());
        }
        x = segEnd;
    }
    if (xb > ib)
        std::fill(out + (ib + 1 - xa), out + n, img.GetPixel(static_cast<int32_t>(w - 1), cy));
}

// Reads pixels xa..xb of row y as GetPixel sees them (fill colour where there is no tile).
inline void ReadRow(const TiledImage& img, int64_t y, int64_t xa, int64_t xb, uint32_t* out) {
    const int64_t n = xb - xa + 1;
    std::fill(out, out + n, img.FillColor());
    if (y < 0 || y >= img.GridPixelHeight()) return;
    const int32_t ty = TileGrid::TileOf(static_cast<int32_t>(y));
    const int32_t oy = TileGrid::OffsetInTile(static_cast<int32_t>(y));
    const int64_t ia = std::max<int64_t>(xa, 0),
                  ib = std::min<int64_t>(xb, img.GridPixelWidth() - 1);
    for (int64_t x = ia; x <= ib;) {
        const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
        const int64_t segEnd = std::min<int64_t>(ib + 1, int64_t{tx + 1} * TileSize);
        if (const Surface* t = img.GetTile(tx, ty))
            std::memcpy(out + (x - xa),
                        t->PixelRow(oy) + TileGrid::OffsetInTile(static_cast<int32_t>(x)),
                        static_cast<size_t>(segEnd - x) * 4);
        x = segEnd;
    }
}

// Reads values xa..xb of row y of a mask as GetChannelValue sees them (0 without tile).
inline void ReadMaskRow(const TiledMask& mask, int64_t y, int64_t xa, int64_t xb, uint8_t* out) {
    const int64_t n = xb - xa + 1;
    std::fill(out, out + n, uint8_t{0});
    if (y < 0 || y >= mask.GridPixelHeight()) return;
    const int32_t ty = TileGrid::TileOf(static_cast<int32_t>(y));
    const int32_t oy = TileGrid::OffsetInTile(static_cast<int32_t>(y));
    const int64_t ia = std::max<int64_t>(xa, 0),
                  ib = std::min<int64_t>(xb, mask.GridPixelWidth() - 1);
    for (int64_t x = ia; x <= ib;) {
        const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
        const int64_t segEnd = std::min<int64_t>(ib + 1, int64_t{tx + 1} * TileSize);
        if (const Plane* t = mask.GetTile(tx, ty))
            std::memcpy(out + (x - xa),
                        t->Row(oy) + TileGrid::OffsetInTile(static_cast<int32_t>(x)),
                        static_cast<size_t>(segEnd - x));
        x = segEnd;
    }
}

// Stores run[0..n) into row y from column x0, creating the tiles (SetPixel per pixel).
inline void StoreRun(TiledImage& img, int64_t y, int64_t x0, int64_t n, const uint32_t* run) {
    const int32_t ty = TileGrid::TileOf(static_cast<int32_t>(y));
    const int32_t oy = TileGrid::OffsetInTile(static_cast<int32_t>(y));
    for (int64_t x = x0, end = x0 + n; x < end;) {
        const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
        const int64_t segEnd = std::min<int64_t>(end, int64_t{tx + 1} * TileSize);
        if (Surface* t = img.WritableTile(tx, ty))
            std::memcpy(t->PixelRow(oy) + TileGrid::OffsetInTile(static_cast<int32_t>(x)),
                        run + (x - x0), static_cast<size_t>(segEnd - x) * 4);
        x = segEnd;
    }
}

// Stores values[0..n) into mask row y from column x0, creating the tiles (a plain store
// per position, as BlendChannelValue at alpha 255).
inline void StoreMaskRun(TiledMask& mask, int64_t y, int64_t x0, int64_t n, const uint8_t* values) {
    const int32_t ty = TileGrid::TileOf(static_cast<int32_t>(y));
    const int32_t oy = TileGrid::OffsetInTile(static_cast<int32_t>(y));
    for (int64_t x = x0, end = x0 + n; x < end;) {
        const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
        const int64_t segEnd = std::min<int64_t>(end, int64_t{tx + 1} * TileSize);
        if (Plane* t = mask.WritableTile(tx, ty))
            std::memcpy(t->Row(oy) + TileGrid::OffsetInTile(static_cast<int32_t>(x)),
                        values + (x - x0), static_cast<size_t>(segEnd - x));
        x = segEnd;
    }
}

// Reads values ya..yb of column x of a mask as GetChannelValue sees them.
inline void ReadMaskColumn(const TiledMask& mask, int64_t x, int64_t ya, int64_t yb, uint8_t* out) {
    const int64_t n = yb - ya + 1;
    std::fill(out, out + n, uint8_t{0});
    if (x < 0 || x >= mask.GridPixelWidth()) return;
    const int32_t tx = TileGrid::TileOf(static_cast<int32_t>(x));
    const int32_t ox = TileGrid::OffsetInTile(static_cast<int32_t>(x));
    const int64_t ia = std::max<int64_t>(ya, 0),
                  ib = std::min<int64_t>(yb, mask.GridPixelHeight() - 1);
    for (int64_t y = ia; y <= ib;) {
        const int32_t ty = TileGrid::TileOf(static_cast<int32_t>(y));
        const int64_t segEnd = std::min<int64_t>(ib + 1, int64_t{ty + 1} * TileSize);
        if (const Plane* t = mask.GetTile(tx, ty))
            for (int64_t yy = y; yy < segEnd; ++yy)
                out[yy - ya] = t->Row(TileGrid::OffsetInTile(static_cast<int32_t>(yy)))[ox];
        y = segEnd;
    }
}

}  // namespace brisolan::blockrows
