// The geometry of the viewer's playback window: where its two scroll bars go and
// what they range over, where the paper lies for given scroll positions, which grey
// margins show beside it, and where a zoom step puts the positions. Portable
// arithmetic only; the window applies the result.
//
// The scroll positions run over the paper at the current scale plus a margin of M
// window pixels before and after it; position M puts the paper's edge at the
// window's edge. Single-precision view maths, truncated toward zero.
#pragma once

#include <cstdint>
#include <vector>

namespace brisolan::viewer {

inline constexpr int32_t kBarThickness = 16;
// Grey of the margins beside the paper (red, green and blue 128).
inline constexpr uint32_t kMarginColor = 0x808080;

struct TBarLayout {
    int32_t Left, Top, Width, Height;
    int32_t Maximum;      // the range is 0..Maximum
    int32_t PageSize;     // the window's client side
    int32_t LargeChange;  // in paper pixels
};

struct TMarginRect {
    int32_t X, Y, W, H;
    bool operator==(const TMarginRect&) const = default;
};

struct TViewInput {
    int32_t ClientW, ClientH;  // the window's client area
    int32_t PaperW, PaperH;
    float Scale;         // the view's zoom factor, 0.25 .. 8
    int32_t Margin;      // M: half the screen's full-screen client width
    int32_t PosX, PosY;  // the scroll positions before clamping
};

struct TViewLayout {
    TBarLayout HBar, VBar;
    int32_t PosX, PosY;        // the positions, kept within 0 .. Maximum - client side
    int32_t OriginX, OriginY;  // window position of the paper's corner while a margin shows
    int32_t ScrollX, ScrollY;  // paper point at the window's corner otherwise
    // The grey strips to paint before the paper: left, right, top, bottom as they show.
    std::vector<TMarginRect> Margins;
};

TViewLayout LayoutView(const TViewInput& In);

// The scroll range of one side: the paper side at the scale plus twice the margin.
int32_t ScrollMaximum(int32_t PaperSide, float Scale, int32_t Margin);

// The position that shows a newly opened paper near the window's corner with a
// 32-pixel grey border (the paper side unscaled, as for a fresh paper at 100 %).
int32_t CentredPosition(int32_t Maximum, int32_t PaperSide);

// The paper point at the window centre along one axis, from the view's origin and
// scroll offset on that axis.
int32_t ZoomCentre(int32_t ClientSide, float Scale, int32_t Origin, int32_t Scroll);

// The position that puts paper point P at the window centre at the given scale.
int32_t PositionForCentre(int32_t Margin, int32_t P, float Scale, int32_t ClientSide);

}  // namespace brisolan::viewer
