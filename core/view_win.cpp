// The Win32 side of the view: the screen metrics and a drawing window with two
// scroll-bar controls.
#include <windows.h>

#include "view.h"

namespace brisolan {

namespace {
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

SystemMetricsSource& PlatformSystemMetrics() {
    static WinSystemMetrics metrics;
    return metrics;
}

void FillDeskRect(HWND Wnd, int32_t X, int32_t Y, int32_t W, int32_t H) {
    HDC dc = GetDC(Wnd);
    if (!dc) return;
    const RECT r{X, Y, X + W, Y + H};
    HBRUSH brush =
        CreateSolidBrush(RGB((DeskColor >> 16) & 0xFF, (DeskColor >> 8) & 0xFF, DeskColor & 0xFF));
    if (brush) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ReleaseDC(Wnd, dc);
}

int32_t TWinViewWindow::ClientWidth() const {
    RECT r{};
    GetClientRect(form, &r);
    return RectWidth(r);
}

int32_t TWinViewWindow::ClientHeight() const {
    RECT r{};
    GetClientRect(form, &r);
    return RectHeight(r);
}

void TWinViewWindow::SetClientSize(int32_t W, int32_t H) {
    RECT r{0, 0, W, H};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(form, GWL_EXSTYLE));
    const bool hasMenu = !(style & WS_CHILD) && GetMenu(form) != nullptr;
    AdjustWindowRectEx(&r, style, hasMenu, exStyle);
    SetWindowPos(form, nullptr, 0, 0, RectWidth(r), RectHeight(r),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinViewWindow::ShowScrollBars(bool Show) {
    ShowWindow(hbar, Show ? SW_SHOW : SW_HIDE);
    ShowWindow(vbar, Show ? SW_SHOW : SW_HIDE);
}

int32_t TWinViewWindow::HorzBarHeight() const {
    RECT r{};
    GetWindowRect(hbar, &r);
    return RectHeight(r);
}

int32_t TWinViewWindow::VertBarWidth() const {
    RECT r{};
    GetWindowRect(vbar, &r);
    return RectWidth(r);
}

void TWinViewWindow::SetScrollBar(ScrollAxis Axis, const ScrollBarLayout& L) {
    const bool vert = Axis == ScrollAxis::Vertical;
    HWND bar = vert ? vbar : hbar;
    MoveWindow(bar, L.Left, L.Top, L.Width, L.Height, TRUE);
    small[vert] = L.SmallChange;
    large[vert] = L.LargeChange;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = L.Maximum;
    si.nPage = static_cast<UINT>(L.PageSize < 0 ? 0 : L.PageSize);
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
}

int32_t TWinViewWindow::ScrollPosition(ScrollAxis Axis) const {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    GetScrollInfo(Axis == ScrollAxis::Vertical ? vbar : hbar, SB_CTL, &si);
    return si.nPos;
}

void TWinViewWindow::SetScrollPosition(ScrollAxis Axis, int32_t Pos) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    si.nPos = Pos;
    SetScrollInfo(Axis == ScrollAxis::Vertical ? vbar : hbar, SB_CTL, &si, TRUE);
}

void TWinViewWindow::FillDesk(int32_t X, int32_t Y, int32_t W, int32_t H) {
    FillDeskRect(form, X, Y, W, H);
}

}  // namespace brisolan
