// Straightforward reference forms of the dab, span, blur and polygon kernels: the
// arithmetic written pixel by pixel through the block's public pixel access, in the
// order it is defined, with none of the shortcuts of tiled_dab.cpp and
// tiled_geometry.cpp. The tests and the dab_diff fuzzer compare the fast kernels with
// these byte for byte (pixels and tile presence).
//
// The entry guards (non-finite arguments, radius above MaxDabRadius, alpha clamped to
// 0..1 for dabs, blur half-size clamped to 1..MaxBlurHalfSize) are the same as in the
// fast kernels; everything after them is the plain definition.
#pragma once

#include <cstdint>

#include "tiles/tiled_image.h"

namespace brisolan::reference {

void DrawDab(TiledImage& img, uint32_t color, bool soft, float cx, float cy, float r, float alpha);
void DrawChannelDab(TiledMask& mask, uint8_t value, float cx, float cy, float r, float alpha,
                    bool soft);
void DrawChannelSpanH(TiledMask& mask, int32_t y, uint8_t value, float a, float b, float alpha);
void DrawChannelSpanV(TiledMask& mask, int32_t x, uint8_t value, float a, float b, float alpha);
void DrawBlurDab(TiledImage& dst, const TiledImage& src, int32_t k, float cx, float cy, float r);
void BlurThroughMask(const TiledImage& src, TiledImage& dst, const TiledMask& mask, int32_t x,
                     int32_t y, int32_t w, int32_t h);
void FillPolygon(TiledMask& mask, const IntPoint* points, int32_t n);

}  // namespace brisolan::reference
