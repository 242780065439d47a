// The tool palette's picture: twelve buttons in two columns and six rows on a grey
// ground, each with a small dark symbol, drawn once when the tool state is made.
#include <algorithm>
#include <iterator>

#include "drawing/tool_mode.h"
#include "pixels/surface.h"

namespace brisolan {

namespace {

// These are the ground, the button face, the light and shade bevel edges, the symbol ink, and the
// accent used for plus, minus and arrow tips.
constexpr uint32_t kGround = 0xFFB4B4B4;
constexpr uint32_t kFace = 0xFFD8D8D8;
constexpr uint32_t kLight = 0xFFF4F4F4;
constexpr uint32_t kShade = 0xFF808080;
constexpr uint32_t kInk = 0xFF202020;
constexpr uint32_t kAccent = 0xFF2050C0;

// The end pixel is set as well, so the end point is always inked, whatever DrawLine does with it.
void Line(Surface& s, int x0, int y0, int x1, int y1, uint32_t c = kInk) {
    s.DrawLine(c, false, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
               static_cast<float>(y1));
    s.SetPixel(x1, y1, c);
}

// Each button is 30 by 24 pixels, with light top and left edges and shaded bottom and right edges.
void Button(Surface& s, int x, int y) {
    s.FillRect(x, y, 30, 24, kFace);
    Line(s, x, y, x + 29, y, kLight);
    Line(s, x, y, x, y + 23, kLight);
    Line(s, x, y + 23, x + 29, y + 23, kShade);
    Line(s, x + 29, y, x + 29, y + 23, kShade);
}

void Plus(Surface& s, int x, int y) {
    Line(s, x - 2, y, x + 2, y, kAccent);
    Line(s, x, y - 2, x, y + 2, kAccent);
}

void Minus(Surface& s, int x, int y) {
    Line(s, x - 2, y, x + 2, y, kAccent);
}

// Symbols, (x, y) the button's top left corner.
void Pen(Surface& s, int x, int y) {
    // Three lines one pixel apart make a diagonal shaft three pixels thick; the short line below
    // is the nib.
    for (int i = 0; i < 3; ++i) Line(s, x + 8 + i, y + 19, x + 20 + i, y + 5);
    Line(s, x + 7, y + 21, x + 9, y + 19);
}

void FourArrows(Surface& s, int x, int y) {
    const int cx = x + 15, cy = y + 12;
    Line(s, cx - 8, cy, cx + 8, cy);
    Line(s, cx, cy - 8, cx, cy + 8);
    Line(s, cx - 8, cy, cx - 5, cy - 3), Line(s, cx - 8, cy, cx - 5, cy + 3);
    Line(s, cx + 8, cy, cx + 5, cy - 3), Line(s, cx + 8, cy, cx + 5, cy + 3);
    Line(s, cx, cy - 8, cx - 3, cy - 5), Line(s, cx, cy - 8, cx + 3, cy - 5);
    Line(s, cx, cy + 8, cx - 3, cy + 5), Line(s, cx, cy + 8, cx + 3, cy + 5);
}

void Dropper(Surface& s, int x, int y) {
    s.DrawDab(kInk, false, static_cast<float>(x + 20), static_cast<float>(y + 6), 3.0f, 1.0f);
    Line(s, x + 18, y + 8, x + 9, y + 17);
    Line(s, x + 19, y + 9, x + 10, y + 18);
    Line(s, x + 9, y + 18, x + 8, y + 20, kAccent);
}

void SlantedLine(Surface& s, int x, int y) {
    Line(s, x + 7, y + 19, x + 22, y + 5);
    Line(s, x + 8, y + 19, x + 23, y + 5);
}

void Square(Surface& s, int x, int y, bool filled) {
    if (filled)
        s.FillRect(x + 8, y + 5, 13, 13, kInk);
    else
        s.DrawRect(x + 8, y + 5, 13, 13, kInk);
}

void PolygonShape(Surface& s, int x, int y, bool filled) {
    const int px[5] = {x + 15, x + 22, x + 20, x + 9, x + 7};
    const int py[5] = {y + 4, y + 9, y + 18, y + 18, y + 9};
    if (filled)
        for (int row = y + 4; row <= y + 18; ++row) {
            // Fill by scanning between the outline's crossings of the row.
            int lo = 1000, hi = -1000;
            for (int i = 0; i < 5; ++i) {
                int j = (i + 1) % 5;
                int y0 = py[i], y1 = py[j];
                // An edge is skipped when both of its ends lie on the same side of the row, unless
                // the row passes through its first vertex. At row y+4, the edges on both sides of
                // the top vertex give cx = 15, so the row is a single pixel.
                if ((row < y0) == (row < y1) && row != y0) continue;
                // A flat edge adds both of its ends; at row y+18 the bottom edge gives lo 9 and hi
                // 20.
                if (y0 == y1) {
                    lo = std::min({lo, px[i], px[j]}), hi = std::max({hi, px[i], px[j]});
                    continue;
                }
                int cx = px[i] + (px[j] - px[i]) * (row - y0) / (y1 - y0);
                lo = std::min(lo, cx), hi = std::max(hi, cx);
            }
            // This test guards a row that no edge crosses, where lo stays at 1000.
            if (lo <= hi) Line(s, lo, row, hi, row);
        }
    // The outline is drawn after the fill, so it stays on top.
    for (int i = 0; i < 5; ++i) Line(s, px[i], py[i], px[(i + 1) % 5], py[(i + 1) % 5]);
}

void PageCorner(Surface& s, int x, int y) {
    s.DrawRect(x + 7, y + 4, 14, 16, kInk);
    Line(s, x + 16, y + 4, x + 20, y + 8);
    Line(s, x + 22, y + 14, x + 26, y + 14, kAccent);
    Line(s, x + 24, y + 12, x + 26, y + 14, kAccent);
    Line(s, x + 24, y + 16, x + 26, y + 14, kAccent);
}

void CurvedArrow(Surface& s, int x, int y) {
    const int cx = x + 15, cy = y + 12;
    const int ring[][2] = {{-7, 2}, {-7, -1}, {-6, -4}, {-4, -6}, {-1, -7},
                           {2, -7}, {5, -5},  {7, -2},  {7, 1}};
    for (size_t i = 1; i < std::size(ring); ++i)
        Line(s, cx + ring[i - 1][0], cy + ring[i - 1][1], cx + ring[i][0], cy + ring[i][1]);
    Line(s, cx + 7, cy + 1, cx + 4, cy - 1);
    Line(s, cx + 7, cy + 1, cx + 9, cy - 2);
}

void Magnifier(Surface& s, int x, int y, bool plus) {
    const float cx = static_cast<float>(x + 13), cy = static_cast<float>(y + 10);
    s.DrawDab(kInk, false, cx, cy, 6.5f, 1.0f);
    // A face-coloured dab over the ink dab leaves only a ring for the lens.
    s.DrawDab(kFace, false, cx, cy, 5.0f, 1.0f);
    Line(s, x + 17, y + 15, x + 22, y + 20);
    Line(s, x + 18, y + 15, x + 23, y + 20);
    if (plus)
        Plus(s, x + 13, y + 10);
    else
        Minus(s, x + 13, y + 10);
}

}  // namespace

void DrawPaletteArt(Surface& s) {
    s.Fill(kGround);
    // The rows are 25 apart (a 24-pixel button plus a 1-pixel gap), and the columns sit at x 1 and
    // 32. The art reaches x 61 and y 149.
    const int tops[6] = {1, 26, 51, 76, 101, 126};
    for (int row = 0; row < 6; ++row) {
        Button(s, 1, tops[row]);
        Button(s, 32, tops[row]);
    }
    Pen(s, 1, tops[0]);
    FourArrows(s, 32, tops[0]);
    Dropper(s, 1, tops[1]);
    SlantedLine(s, 32, tops[1]);
    Square(s, 1, tops[2], true);
    // A small plus in the corner marks a filled shape and a minus marks an outlined one.
    Plus(s, 25, tops[2] + 19);
    Square(s, 32, tops[2], false);
    Minus(s, 56, tops[2] + 19);
    PolygonShape(s, 1, tops[3], true);
    Plus(s, 25, tops[3] + 19);
    PolygonShape(s, 32, tops[3], false);
    Minus(s, 56, tops[3] + 19);
    PageCorner(s, 1, tops[4]);
    CurvedArrow(s, 32, tops[4]);
    Magnifier(s, 1, tops[5], true);
    Magnifier(s, 32, tops[5], false);
}

}  // namespace brisolan
