/*
 * Builds seeded random tiled grids and compares two grids exactly, for kernel tests. DiffImages
 * and DiffMasks walk the tile grid row by row and report the first mismatch in tile presence, then
 * the first differing pixel or mask value in global coordinates; they return an empty string when
 * the grids are equal. RandomImage and RandomMask draw every decision from one seeded Mersenne
 * Twister in a fixed order. RandomTwins calls one of them twice with the same seed, so both grids
 * receive the same draw sequence and end up with identical content.
 */
#include "tiled_compare.h"

#include <cstdio>
#include <cstring>
#include <random>

namespace brisolan::testing_blocks {

std::string DiffImages(const TiledImage& a, const TiledImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
    // The grid is walked in whole tiles up to GridPixelHeight and GridPixelWidth, and each tile is
    // compared over its full TileSize square regardless of Width and Height.
    for (int32_t ty = 0; ty * TileSize < a.GridPixelHeight(); ++ty) {
        for (int32_t tx = 0; tx * TileSize < a.GridPixelWidth(); ++tx) {
            const Surface* ta = a.GetTile(tx, ty);
            const Surface* tb = b.GetTile(tx, ty);
            // !ta != !tb is true when exactly one of the two tiles is missing. Two missing tiles
            // count as equal and are skipped.
            if (!ta != !tb)
                return "tile (" + std::to_string(tx) + "," + std::to_string(ty) + ") present in " +
                       (ta ? "first" : "second") + " only";
            if (!ta) continue;
            for (int32_t y = 0; y < TileSize; ++y) {
                const uint32_t* ra = ta->PixelRow(y);
                const uint32_t* rb = tb->PixelRow(y);
                // One memcmp per row skips equal rows quickly; only a differing row is scanned for
                // its first unequal column.
                if (std::memcmp(ra, rb, TileSize * sizeof(uint32_t)) == 0) continue;
                for (int32_t x = 0; x < TileSize; ++x)
                    if (ra[x] != rb[x]) {
                        char buf[128];
                        // Coordinates are global, tile index times TileSize plus offset: if
                        // TileSize were 64, tile (1,0) at x 3 would report 67.
                        std::snprintf(buf, sizeof buf, "pixel (%d,%d): %08X vs %08X",
                                      tx * TileSize + x, ty * TileSize + y, ra[x], rb[x]);
                        return buf;
                    }
            }
        }
    }
    return "";
}

// Follows the same walk as DiffImages, but over one-byte values, which the message prints as
// decimal numbers.
std::string DiffMasks(const TiledMask& a, const TiledMask& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
    for (int32_t ty = 0; ty * TileSize < a.GridPixelHeight(); ++ty) {
        for (int32_t tx = 0; tx * TileSize < a.GridPixelWidth(); ++tx) {
            const Plane* ta = a.GetTile(tx, ty);
            const Plane* tb = b.GetTile(tx, ty);
            if (!ta != !tb)
                return "tile (" + std::to_string(tx) + "," + std::to_string(ty) + ") present in " +
                       (ta ? "first" : "second") + " only";
            if (!ta) continue;
            for (int32_t y = 0; y < TileSize; ++y) {
                const uint8_t* ra = ta->Row(y);
                const uint8_t* rb = tb->Row(y);
                if (std::memcmp(ra, rb, TileSize) == 0) continue;
                for (int32_t x = 0; x < TileSize; ++x)
                    if (ra[x] != rb[x])
                        return "value (" + std::to_string(tx * TileSize + x) + "," +
                               std::to_string(ty * TileSize + y) + "): " + std::to_string(ra[x]) +
                               " vs " + std::to_string(rb[x]);
            }
        }
    }
    return "";
}

void RandomImage(TiledImage& img, int32_t w, int32_t h, uint32_t seed) {
    // The seed fully decides the output, because every draw comes from this one generator in a
    // fixed order.
    std::mt19937 rng(seed);
    img.SetSize(w, h);
    // The fill colour is the first draw, made before any tile decision.
    img.SetFillColor(rng());
    for (int32_t ty = 0; ty * TileSize < img.GridPixelHeight(); ++ty)
        for (int32_t tx = 0; tx * TileSize < img.GridPixelWidth(); ++tx) {
            // Kinds 0 and 1 (half the chance) write nothing to the tile, kind 2 makes it one
            // uniform value, and kind 3 fills it with noise.
            const uint32_t kind = rng() % 4;
            if (kind < 2) continue;
            Surface* t = img.WritableTile(tx, ty);
            // base is drawn for noisy tiles too, so both written kinds use up the same draw before
            // their pixels.
            const uint32_t base = rng();
            for (int32_t y = 0; y < TileSize; ++y) {
                uint32_t* row = t->PixelRow(y);
                for (int32_t x = 0; x < TileSize; ++x)
                    row[x] = kind == 2 ? base : static_cast<uint32_t>(rng());
            }
        }
}

void RandomMask(TiledMask& mask, int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    mask.SetSize(w, h);
    for (int32_t ty = 0; ty * TileSize < mask.GridPixelHeight(); ++ty)
        for (int32_t tx = 0; tx * TileSize < mask.GridPixelWidth(); ++tx) {
            const uint32_t kind = rng() % 4;
            if (kind < 2) continue;
            Plane* t = mask.WritableTile(tx, ty);
            const uint8_t base = static_cast<uint8_t>(rng());
            for (int32_t y = 0; y < TileSize; ++y) {
                uint8_t* row = t->Row(y);
                for (int32_t x = 0; x < TileSize; ++x)
                    row[x] = kind == 2 ? base : static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
            }
        }
}

// Both grids restart the generator from the same seed, so they get the same size, fill and tiles
// while remaining separate objects.
void RandomTwins(TiledImage& a, TiledImage& b, int32_t w, int32_t h, uint32_t seed) {
    RandomImage(a, w, h, seed);
    RandomImage(b, w, h, seed);
}

void RandomTwins(TiledMask& a, TiledMask& b, int32_t w, int32_t h, uint32_t seed) {
    RandomMask(a, w, h, seed);
    RandomMask(b, w, h, seed);
}

}  // namespace brisolan::testing_blocks
