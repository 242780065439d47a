/*
 * Keeps each bar's position, range and page on this object and pushes them to the Win32 control
 * through SetScrollInfo. Apply sends range, page and position; SetPosition and a user scroll send
 * the position only. A user scroll is turned into a target by ui::ScrollTarget and clamped to
 * 0..maximum here before onScroll runs.
 */
#include "view_scroll_bar.h"

#include <algorithm>
#include <optional>

namespace brisolan::viewer {

bool ViewScrollBar::Create(HWND parent, bool vertical) {
    // Neither bar is a tab stop: the keys belong to the window.
    return CreateControl(parent, L"SCROLLBAR", L"", vertical ? SBS_VERT : SBS_HORZ, 0, 0, 0,
                         kBarThickness, kBarThickness);
}

void ViewScrollBar::Apply(const BarLayout& layout) {
    if (!Handle()) return;
    SetBounds(layout.left, layout.top, layout.width, layout.height);
    maximum = layout.maximum;
    largeChange = layout.largeChange;
    // A negative page becomes 0, since SCROLLINFO takes the page unsigned.
    page_ = std::max(layout.pageSize, 0);
    Sync(true);
}

void ViewScrollBar::SetPosition(int32_t value) {
    position = value;
    Sync(false);
}

void ViewScrollBar::Sync(bool withRange) {
    if (!Handle()) return;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS | (withRange ? SIF_RANGE | SIF_PAGE : 0u);
    si.nMin = 0;
    si.nMax = maximum;
    si.nPage = static_cast<UINT>(page_);
    si.nPos = position;
    SetScrollInfo(Handle(), SB_CTL, &si, TRUE);
}

bool ViewScrollBar::Scroll(WORD code) {
    const std::optional<int> pos =
        ui::ScrollTarget(Handle(), code, position, smallChange, largeChange, 0, maximum);
    if (!pos) return true;  // the end of a scroll moves nothing
    // std::max keeps the upper bound from dropping under the lower one when maximum is negative.
    position = std::clamp(*pos, 0, std::max(maximum, 0));
    Sync(false);
    if (onScroll) onScroll();
    return true;
}

}  // namespace brisolan::viewer
