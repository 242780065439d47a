#include "view_scroll_bar.h"

#include <algorithm>
#include <optional>

namespace brisolan::viewer {

bool TViewScrollBar::Create(HWND parent, bool vertical) {
    // Neither bar is a tab stop: the keys belong to the window.
    return CreateControl(parent, L"SCROLLBAR", L"", vertical ? SBS_VERT : SBS_HORZ, 0, 0, 0,
                         kBarThickness, kBarThickness);
}

void TViewScrollBar::Apply(const TBarLayout& layout) {
    if (!Handle()) return;
    SetBounds(layout.Left, layout.Top, layout.Width, layout.Height);
    Maximum = layout.Maximum;
    LargeChange = layout.LargeChange;
    page_ = std::max(layout.PageSize, 0);
    Sync(true);
}

void TViewScrollBar::SetPosition(int32_t position) {
    Position = position;
    Sync(false);
}

void TViewScrollBar::Sync(bool withRange) {
    if (!Handle()) return;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS | (withRange ? SIF_RANGE | SIF_PAGE : 0u);
    si.nMin = 0;
    si.nMax = Maximum;
    si.nPage = static_cast<UINT>(page_);
    si.nPos = Position;
    SetScrollInfo(Handle(), SB_CTL, &si, TRUE);
}

bool TViewScrollBar::Scroll(WORD code) {
    const std::optional<int> pos =
        ui::ScrollTarget(Handle(), code, Position, SmallChange, LargeChange, 0, Maximum);
    if (!pos) return true;  // the end of a scroll moves nothing
    Position = std::clamp(*pos, 0, std::max(Maximum, 0));
    Sync(false);
    if (OnScroll) OnScroll();
    return true;
}

}  // namespace brisolan::viewer
