// The geometry of a window that shows a paper (the drawing window, the viewer's
// playback window): where its two scroll bars go and what they range over, where the
// paper lies for given scroll positions, which strips of desk show beside it, and
// where a zoom step puts the positions. Portable arithmetic only; the window applies
// the result (ui/paper_view.h).
//
// The scroll positions run over the paper at the current scale plus a margin of M
// window pixels before and after it; position M puts the paper's edge at the
// window's edge. Single-precision view maths, truncated toward zero.
#pragma once

#include <cstdint>
#include <vector>

namespace brisolan {

// Both bars are this thick; the desk beside the paper is DeskColor (pixels/surface.h).
inline constexpr int32_t kBarThickness = 16;

struct BarLayout {
    int32_t left, top, width, height;
    int32_t maximum;      // the range is 0..Maximum
    int32_t pageSize;     // the window's client side
    int32_t largeChange;  // in paper pixels
    int32_t smallChange;  // ten paper pixels at the scale, in window pixels
};

// A strip of desk: (X, Y)..(X + W, Y + H), right and bottom edges excluded. The far
// strips run from the paper's edge to beyond the window's; the window clips them.
struct MarginRect {
    int32_t X, Y, W, H;
    bool operator==(const MarginRect&) const = default;
};

struct ViewInput {
    int32_t clientW, clientH;  // the window's client area
    int32_t paperW, paperH;
    float scale;         // the view's zoom factor, 0.25 .. 8
    int32_t margin;      // M: half the screen's full-screen client width
    int32_t posX, posY;  // the scroll positions before clamping
};

struct ViewLayout {
    BarLayout hBar, vBar;
    int32_t posX, posY;        // the positions, kept within 0 .. Maximum - client side
    int32_t originX, originY;  // window position of the paper's corner while a margin shows
    int32_t scrollX, scrollY;  // paper point at the window's corner otherwise
    // The desk strips to paint before the paper: left, right, top, bottom as they show.
    std::vector<MarginRect> margins;
};

ViewLayout LayoutView(const ViewInput& in);

// The scroll range of one side: the paper side at the scale plus twice the margin.
int32_t ScrollMaximum(int32_t paperSide, float scale, int32_t margin);

// The position that shows a newly opened paper near the window's corner with a
// 32-pixel grey border (the paper side unscaled, as for a fresh paper at 100 %).
int32_t CenteredPosition(int32_t maximum, int32_t paperSide);

// The paper point at the window centre along one axis, from the view's origin and
// scroll offset on that axis.
int32_t ZoomCenter(int32_t clientSide, float scale, int32_t origin, int32_t scroll);

// The position that puts paper point P at the window centre at the given scale.
int32_t PositionForCenter(int32_t margin, int32_t P, float scale, int32_t clientSide);

}  // namespace brisolan
