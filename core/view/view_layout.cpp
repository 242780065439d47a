#include "view/view_layout.h"

#include <algorithm>

#include "base/numeric.h"

namespace brisolan {

namespace {

struct AxisResult {
    int32_t pos, origin, scroll;
    bool nearMargin, farMargin;
    int32_t farStart;  // where the far margin starts in the window
};

// One axis: the position clamped to its range, then origin or scroll.
AxisResult LayoutAxis(int32_t client, int32_t maximum, float s, int32_t M, int32_t pos) {
    AxisResult r{};
    // Also at 0 from below: a pan or the centring of a large paper can go under 0, and
    // a raw position is not held in range by a control.
    r.pos = std::max(std::min(pos, maximum - client), 0);
    r.origin = 0;
    r.scroll = TruncToInt(static_cast<float>(r.pos - M) / s);
    if (r.pos < M) {
        r.origin = M - r.pos;
        r.scroll = 0;
        r.nearMargin = true;
    }
    r.farMargin = client + r.pos + M >= maximum;
    r.farStart = maximum - r.pos - M;
    return r;
}

}  // namespace

int32_t ScrollMaximum(int32_t paperSide, float scale, int32_t margin) {
    return TruncToInt(static_cast<float>(paperSide) * scale) + 2 * margin;
}

ViewLayout LayoutView(const ViewInput& in) {
    const float s = in.scale;
    const int32_t M = in.margin, CW = in.clientW, CH = in.clientH;
    const int32_t smallChange = TruncToInt(10.0f * s);
    ViewLayout v{};
    v.hBar = {0,
              CH - kBarThickness,
              CW - kBarThickness,
              kBarThickness,
              ScrollMaximum(in.paperW, s, M),
              CW,
              TruncToInt(static_cast<float>(CW - kBarThickness) / s),
              smallChange};
    v.vBar = {CW - kBarThickness,
              0,
              kBarThickness,
              CH - kBarThickness,
              ScrollMaximum(in.paperH, s, M),
              CH,
              TruncToInt(static_cast<float>(CH - kBarThickness) / s),
              smallChange};

    AxisResult x = LayoutAxis(CW, v.hBar.maximum, s, M, in.posX);
    AxisResult y = LayoutAxis(CH, v.vBar.maximum, s, M, in.posY);
    v.posX = x.pos;
    v.posY = y.pos;
    v.originX = x.origin;
    v.scrollX = x.scroll;
    v.originY = y.origin;
    v.scrollY = y.scroll;
    // The far strips run to the window's far edge and beyond; the window clips them.
    if (x.nearMargin) v.margins.push_back({0, 0, x.origin, CH});
    if (x.farMargin) v.margins.push_back({x.farStart, 0, CW, CH});
    if (y.nearMargin) v.margins.push_back({0, 0, CW, y.origin});
    if (y.farMargin) v.margins.push_back({0, y.farStart, CW, CH});
    return v;
}

int32_t CenteredPosition(int32_t maximum, int32_t paperSide) {
    return maximum / 2 - paperSide / 2 - 32;
}

int32_t ZoomCenter(int32_t clientSide, float scale, int32_t origin, int32_t scroll) {
    const float d = static_cast<float>(clientSide / 2) / scale;
    if (scroll > 0) return TruncToInt(d + static_cast<float>(scroll));
    if (origin > 0) return TruncToInt(d - static_cast<float>(origin) / scale);
    // The paper's edge exactly at the window's edge: the centre is d itself.
    return TruncToInt(d);
}

int32_t PositionForCenter(int32_t margin, int32_t P, float scale, int32_t clientSide) {
    return margin + TruncToInt(static_cast<float>(P) * scale) -
           TruncToInt(static_cast<float>(clientSide) / 2.0f);
}

}  // namespace brisolan
