// The Win32 window as the paper paints into it: blits from a display surface's memory
// device context into the window's device context.
#include <windows.h>

#include "display_surface.h"
#include "paper.h"

namespace brisolan {

namespace {

// The surface's memory context, or null without one. The paper's painting must stay
// silent about a missing context (it would otherwise report it on every repaint); the
// paper reports a failed surface once where it sizes it.
HDC SourceDC(const DisplaySurface& source) {
    if (!source.HasDC()) return nullptr;
    return const_cast<DisplaySurface&>(source).GetDC();
}

RECT ClientRect(HWND wnd) {
    RECT r{};
    GetClientRect(wnd, &r);
    return r;
}

}  // namespace

int32_t WindowPaintTarget::ClientWidth() const {
    const RECT r = ClientRect(wnd_);
    return r.right - r.left;
}

int32_t WindowPaintTarget::ClientHeight() const {
    const RECT r = ClientRect(wnd_);
    return r.bottom - r.top;
}

void WindowPaintTarget::Blit(const DisplaySurface& source, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                           int32_t dstX, int32_t dstY) {
    HDC src = SourceDC(source);
    if (!src || !wnd_ || W < 1 || H < 1) return;
    HDC dc = GetDC(wnd_);
    if (!dc) return;
    BitBlt(dc, dstX, dstY, W, H, src, srcX, srcY, SRCCOPY);
    ReleaseDC(wnd_, dc);
}

void WindowPaintTarget::StretchBlit(const DisplaySurface& source, int32_t srcX, int32_t srcY, int32_t srcW,
                                  int32_t srcH, int32_t dstX, int32_t dstY, int32_t dstW,
                                  int32_t dstH) {
    HDC src = SourceDC(source);
    if (!src || !wnd_ || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return;
    HDC dc = GetDC(wnd_);
    if (!dc) return;
    // Nearest pixel: the default mode on a colour display ANDs shrunk rows together and
    // HALFTONE would filter; enlargement must repeat pixels exactly.
    const int previous = SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, dstX, dstY, dstW, dstH, src, srcX, srcY, srcW, srcH, SRCCOPY);
    SetStretchBltMode(dc, previous);
    ReleaseDC(wnd_, dc);
}

}  // namespace brisolan
