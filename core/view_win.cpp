// The Win32 side of the view: the screen metrics and a drawing window with two
// scroll-bar controls.
#include <windows.h>

#include "view.h"

namespace brisolan {

namespace {
// Reports the screen's full-screen client area (the space a maximised window gets, excluding the
// taskbar) through GetSystemMetrics.
class WinSystemMetrics : public SystemMetricsSource {
public:
    int32_t FullScreenWidth() const override { return GetSystemMetrics(SM_CXFULLSCREEN); }
    int32_t FullScreenHeight() const override { return GetSystemMetrics(SM_CYFULLSCREEN); }
};

int32_t RectWidth(const RECT& r) {
    return r.right - r.left;
}
int32_t RectHeight(const RECT& r) {
    return r.bottom - r.top;
}
}  // namespace

// The function-local static is built on the first call; every later call returns that same object.
SystemMetricsSource& PlatformSystemMetrics() {
    static WinSystemMetrics metrics;
    return metrics;
}

// Paints on a fresh window DC, not in a paint cycle, so the strip lasts until the window next
// repaints that area. If GetDC fails nothing is drawn. A failed brush skips the fill, but the DC
// is still released.
void FillDeskRect(HWND wnd, int32_t X, int32_t Y, int32_t W, int32_t H) {
    HDC dc = GetDC(wnd);
    if (!dc) return;
    const RECT r{X, Y, X + W, Y + H};
    HBRUSH brush =
        CreateSolidBrush(RGB((DeskColor >> 16) & 0xFF, (DeskColor >> 8) & 0xFF, DeskColor & 0xFF));
    if (brush) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ReleaseDC(wnd, dc);
}

int32_t WindowViewHost::ClientWidth() const {
    RECT r{};
    GetClientRect(form_, &r);
    return RectWidth(r);
}

int32_t WindowViewHost::ClientHeight() const {
    RECT r{};
    GetClientRect(form_, &r);
    return RectHeight(r);
}

// Turns the wanted client size into an outer window size using the window's current styles, then
// resizes it without moving it. A menu bar is counted only for a top-level window, because GetMenu
// on a child returns its ID, not a menu.
void WindowViewHost::SetClientSize(int32_t W, int32_t H) {
    RECT r{0, 0, W, H};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(form_, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(form_, GWL_EXSTYLE));
    const bool hasMenu = !(style & WS_CHILD) && GetMenu(form_) != nullptr;
    AdjustWindowRectEx(&r, style, hasMenu, exStyle);
    SetWindowPos(form_, nullptr, 0, 0, RectWidth(r), RectHeight(r),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowViewHost::ShowScrollBars(bool show) {
    ShowWindow(hbar_, show ? SW_SHOW : SW_HIDE);
    ShowWindow(vbar_, show ? SW_SHOW : SW_HIDE);
}

int32_t WindowViewHost::HorzBarHeight() const {
    RECT r{};
    GetWindowRect(hbar_, &r);
    return RectHeight(r);
}

int32_t WindowViewHost::VertBarWidth() const {
    RECT r{};
    GetWindowRect(vbar_, &r);
    return RectWidth(r);
}

// The axis becomes an index, 0 for horizontal and 1 for vertical, into small_ and large_. nMax is
// inclusive, so the range is 0..maximum.
void WindowViewHost::SetScrollBar(ScrollAxis axis, const ScrollBarLayout& L) {
    const bool vert = axis == ScrollAxis::Vertical;
    HWND bar = vert ? vbar_ : hbar_;
    MoveWindow(bar, L.left, L.top, L.width, L.height, TRUE);
    small_[vert] = L.smallChange;
    large_[vert] = L.largeChange;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = L.maximum;
    // nPage is unsigned: a negative page size, such as a window of zero width, becomes 0 instead
    // of wrapping to a huge value.
    si.nPage = static_cast<UINT>(L.pageSize < 0 ? 0 : L.pageSize);
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
}

int32_t WindowViewHost::ScrollPosition(ScrollAxis axis) const {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    GetScrollInfo(axis == ScrollAxis::Vertical ? vbar_ : hbar_, SB_CTL, &si);
    // If GetScrollInfo fails, nPos keeps its zeroed value, so the position reads as 0.
    return si.nPos;
}

void WindowViewHost::SetScrollPosition(ScrollAxis axis, int32_t pos) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(axis == ScrollAxis::Vertical ? vbar_ : hbar_, SB_CTL, &si, TRUE);
}

void WindowViewHost::FillDesk(int32_t X, int32_t Y, int32_t W, int32_t H) {
    FillDeskRect(form_, X, Y, W, H);
}

}  // namespace brisolan
