// Layers painted for the benchmarks: a chosen fraction of the tiles filled with opaque
// noise, the rest left absent, as a half-finished drawing leaves them.
#pragma once

#include <cstdint>
#include <random>

#include "tiles/tiled_image.h"

namespace brisolan {

// Paints the given fraction of the image's tiles (chosen by seed) with opaque noise.
inline void PaintTiles(TiledImage& image, double fraction, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    for (int32_t ty = 0; ty <= TileGrid::TileOf(image.Height() - 1); ++ty) {
        for (int32_t tx = 0; tx <= TileGrid::TileOf(image.Width() - 1); ++tx) {
            if (pick(rng) >= fraction) continue;
            Surface* t = image.WritableTile(tx, ty);
            for (int32_t r = 0; r < TileSize; ++r)
                for (int32_t c = 0; c < TileSize; ++c) t->PixelRow(r)[c] = rng() | 0xFF000000u;
        }
    }
}

}  // namespace brisolan
