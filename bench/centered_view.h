// The view of a paper centred in a client area at a zoom and angle, laid out as a
// drawing window lays it out: what the repaint measurements paint.
#pragma once

#include <cstdint>

#include "document/paper.h"
#include "view/view.h"
#include "view/view_layout.h"

namespace brisolan {

inline void CenterView(Paper& paper, int32_t clientW, int32_t clientH, int32_t zoomIndex,
                       float angle) {
    ViewTransform& view = paper.View();
    view.zoomIndex = zoomIndex;
    view.SetAngle(angle);
    view.SetCenter(paper.Width() / 2.0f, paper.Height() / 2.0f);
    const float s = view.GetScale();
    const int32_t m = ScrollMargin();
    const ViewLayout v = LayoutView({clientW, clientH, paper.Width(), paper.Height(), s, m,
                                     PositionForCenter(m, paper.Width() / 2, s, clientW),
                                     PositionForCenter(m, paper.Height() / 2, s, clientH)});
    view.SetOrigin(v.originX, v.originY);
    view.SetScroll(v.scrollX, v.scrollY);
}

}  // namespace brisolan
