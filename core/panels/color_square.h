// The colour picker's arithmetic: the hue bar's picture, the 128 x 128 square that
// blends white, a hue and black, the colour picked at a point of it, and the search
// for the hue row and point whose colour comes closest to a given one. Portable; the
// colour window (app/color_window.*) draws these and handles the mouse.
#pragma once

#include <cstdint>

#include "pixels/surface.h"

namespace brisolan {

constexpr int32_t kHueRows = 128;
constexpr int32_t kSquareSide = 128;

// The hue bar's colour at a row (0x00RRGGBB): a full hue ramp from red at row 0 down
// through magenta, blue, cyan, green and yellow to nearly red again at row 127.
uint32_t HueAt(int32_t row);
// The 20 x 128 hue picture (every column the same).
void BuildHuePicture(Surface& picture);
// The blend square for a hue: the top row from white toward the hue with weight 2x,
// every column from its top pixel toward black with weight 255 - 2y (the blend
// kernel's lerp steps, so the right column stops short of the pure hue).
void BuildColorSquare(Surface& square, uint32_t hue);
// The 16 x 16 square for a hue, equal to the full square sampled at (8x, 8y),
// row-major in out (0x00RRGGBB).
void BuildCoarseSquare(uint32_t hue, uint32_t out[16 * 16]);
// The colour at a point of the square: the corners (0, 0) and (0, 127) give pure white
// and pure black.
uint32_t PickedColor(const Surface& square, int32_t x, int32_t y);

struct ColorMatch {
    int32_t hueRow = 0;
    int32_t x = 0;
    int32_t y = 0;
};
// The hue row (best over the coarse squares) and the point of its full square closest
// to colour; ties keep the first found (lower row, then lower x, then lower y).
ColorMatch MatchColor(uint32_t color);

}  // namespace brisolan
