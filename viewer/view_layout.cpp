#include "view_layout.h"

#include <algorithm>

#include "numeric.h"

namespace brisolan::viewer {

namespace {

struct AxisResult {
    int32_t Pos, Origin, Scroll;
    bool NearMargin, FarMargin;
    int32_t FarStart;  // where the far margin starts in the window
};

// One axis: the position clamped to its range, then origin or scroll.
AxisResult LayoutAxis(int32_t Client, int32_t Maximum, float s, int32_t M, int32_t Pos) {
    AxisResult r{};
    // Also at 0 from below: a pan or the centring of a large paper can go under 0, and
    // a raw position is not held in range by a control.
    r.Pos = std::max(std::min(Pos, Maximum - Client), 0);
    r.Origin = 0;
    r.Scroll = TruncToInt(static_cast<float>(r.Pos - M) / s);
    if (r.Pos < M) {
        r.Origin = M - r.Pos;
        r.Scroll = 0;
        r.NearMargin = true;
    }
    r.FarMargin = Client + r.Pos + M >= Maximum;
    r.FarStart = Maximum - r.Pos - M;
    return r;
}

}  // namespace

int32_t ScrollMaximum(int32_t PaperSide, float Scale, int32_t Margin) {
    return TruncToInt(static_cast<float>(PaperSide) * Scale) + 2 * Margin;
}

TViewLayout LayoutView(const TViewInput& In) {
    const float s = In.Scale;
    const int32_t M = In.Margin, CW = In.ClientW, CH = In.ClientH;
    TViewLayout v{};
    v.HBar = {0,
              CH - kBarThickness,
              CW - kBarThickness,
              kBarThickness,
              ScrollMaximum(In.PaperW, s, M),
              CW,
              TruncToInt(static_cast<float>(CW - kBarThickness) / s)};
    v.VBar = {CW - kBarThickness,
              0,
              kBarThickness,
              CH - kBarThickness,
              ScrollMaximum(In.PaperH, s, M),
              CH,
              TruncToInt(static_cast<float>(CH - kBarThickness) / s)};

    AxisResult x = LayoutAxis(CW, v.HBar.Maximum, s, M, In.PosX);
    AxisResult y = LayoutAxis(CH, v.VBar.Maximum, s, M, In.PosY);
    v.PosX = x.Pos;
    v.PosY = y.Pos;
    v.OriginX = x.Origin;
    v.ScrollX = x.Scroll;
    v.OriginY = y.Origin;
    v.ScrollY = y.Scroll;
    // The far strips run to the window's far edge and beyond; the window clips them.
    if (x.NearMargin) v.Margins.push_back({0, 0, x.Origin, CH});
    if (x.FarMargin) v.Margins.push_back({x.FarStart, 0, CW, CH});
    if (y.NearMargin) v.Margins.push_back({0, 0, CW, y.Origin});
    if (y.FarMargin) v.Margins.push_back({0, y.FarStart, CW, CH});
    return v;
}

int32_t CentredPosition(int32_t Maximum, int32_t PaperSide) {
    return Maximum / 2 - PaperSide / 2 - 32;
}

int32_t ZoomCentre(int32_t ClientSide, float Scale, int32_t Origin, int32_t Scroll) {
    const float d = static_cast<float>(ClientSide / 2) / Scale;
    if (Scroll > 0) return TruncToInt(d + static_cast<float>(Scroll));
    if (Origin > 0) return TruncToInt(d - static_cast<float>(Origin) / Scale);
    // The paper's edge exactly at the window's edge: the centre is d itself.
    return TruncToInt(d);
}

int32_t PositionForCentre(int32_t Margin, int32_t P, float Scale, int32_t ClientSide) {
    return Margin + TruncToInt(static_cast<float>(P) * Scale) -
           TruncToInt(static_cast<float>(ClientSide) / 2.0f);
}

}  // namespace brisolan::viewer
