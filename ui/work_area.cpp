/*
 * Keeps top-level windows on screen by finding the work area of the monitor nearest a rectangle
 * and clamping the rectangle into it. WorkAreaNear feeds KeepOnWorkArea, which the two window
 * movers call, and they skip SetWindowPos when the result already matches.
 */
#include "ui/work_area.h"

#include <algorithm>

namespace brisolan::ui {

RECT WorkAreaNear(const RECT& r) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
        monitor && GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    // Fallback when no monitor info comes back: the primary screen size, replaced by the system
    // work area when SystemParametersInfoW succeeds.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

RECT KeepInside(const RECT& r, const RECT& area) {
    const LONG width = std::min(r.right - r.left, area.right - area.left);
    const LONG height = std::min(r.bottom - r.top, area.bottom - area.top);
    // Example: a 300-wide r at left -50 in an area from 0 to 1920 gives left clamp(-50, 0, 1620) =
    // 0; a 2000-wide r is first cut to 1920, so left can only be 0.
    const LONG left = std::clamp(r.left, area.left, area.right - width);
    const LONG top = std::clamp(r.top, area.top, area.bottom - height);
    return RECT{left, top, left + width, top + height};
}

RECT KeepOnWorkArea(const RECT& r) {
    return KeepInside(r, WorkAreaNear(r));
}

void MoveOnWorkArea(HWND window, const RECT& bounds, int left, int top) {
    // Keeps the size of bounds and only moves its left top corner to (left, top) before clamping.
    const RECT wanted = {left, top, left + (bounds.right - bounds.left),
                         top + (bounds.bottom - bounds.top)};
    const RECT kept = KeepOnWorkArea(wanted);
    if (EqualRect(&kept, &bounds)) return;
    SetWindowPos(window, nullptr, kept.left, kept.top, kept.right - kept.left,
                 kept.bottom - kept.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void KeepWindowOnWorkArea(HWND window) {
    if (!window || (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) return;
    RECT now = {};
    if (!GetWindowRect(window, &now)) return;
    const RECT kept = KeepOnWorkArea(now);
    if (EqualRect(&kept, &now)) return;
    SetWindowPos(window, nullptr, kept.left, kept.top, kept.right - kept.left,
                 kept.bottom - kept.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace brisolan::ui
