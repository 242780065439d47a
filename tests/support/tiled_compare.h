// Helpers for the differential tests of the block kernels: random block content and
// an exact comparison of two blocks (tile presence and every byte of every tile).
#pragma once

#include <cstdint>
#include <string>

#include "tiles/tiled_image.h"

namespace brisolan::testing_blocks {

// Empty when equal, else where the first difference is.
std::string DiffImages(const TiledImage& a, const TiledImage& b);
std::string DiffMasks(const TiledMask& a, const TiledMask& b);

// Random content: about half the tiles present, each either uniform or noisy, so that
// blends meet every kind of old pixel and absent tiles meet a random fill colour.
void RandomImage(TiledImage& img, int32_t w, int32_t h, uint32_t seed);
void RandomMask(TiledMask& mask, int32_t w, int32_t h, uint32_t seed);

// Two grids of the same random content (one seed): one for the kernel under test, one
// for its reference.
void RandomTwins(TiledImage& a, TiledImage& b, int32_t w, int32_t h, uint32_t seed);
void RandomTwins(TiledMask& a, TiledMask& b, int32_t w, int32_t h, uint32_t seed);

}  // namespace brisolan::testing_blocks
