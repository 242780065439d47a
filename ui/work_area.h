// Keeping top-level windows on the screen: the work area (the monitor less its task
// bar and other docked bars) a rectangle is on, and a rectangle moved, and cut down
// when it is larger, so that it lies inside it.
#pragma once

#include <windows.h>

namespace brisolan::ui {

// The work area of the monitor nearest to r (screen coordinates).
RECT WorkAreaNear(const RECT& r);

// r moved by as little as it takes to lie inside area. A rectangle wider or taller
// than area is first cut to area's width or height.
RECT KeepInside(const RECT& r, const RECT& area);

// r kept inside the work area of the monitor nearest to it.
RECT KeepOnWorkArea(const RECT& r);

// Moves a top-level window whose rectangle is bounds so that its left top corner is
// (left, top), or as near to it as the work area allows; nothing happens when it is
// there already. The z-order and activation stay as they are.
void MoveOnWorkArea(HWND window, const RECT& bounds, int left, int top);

// Moves (and if need be shrinks) a top-level window so that it lies inside the work
// area nearest to it; the window's z-order and activation stay as they are. Child
// windows are left alone.
void KeepWindowOnWorkArea(HWND window);

}  // namespace brisolan::ui
