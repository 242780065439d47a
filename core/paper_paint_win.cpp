// The Win32 window as the paper paints into it: blits from a display surface's memory
// device context into the window's device context.
#include <windows.h>

#include "dib_surface.h"
#include "paper.h"

namespace brisolan {

namespace {

// The surface's memory context, or null without one. The paper's painting must stay
// silent about a missing context (it would otherwise report it on every repaint); the
// paper reports a failed surface once where it sizes it.
HDC SourceDC(const TTCDC& Source) {
    if (!Source.HasDC()) return nullptr;
    return const_cast<TTCDC&>(Source).GetDC();
}

RECT ClientRect(HWND wnd) {
    RECT r{};
    GetClientRect(wnd, &r);
    return r;
}

}  // namespace

int32_t TWinPaintWindow::ClientWidth() const {
    const RECT r = ClientRect(wnd);
    return r.right - r.left;
}

int32_t TWinPaintWindow::ClientHeight() const {
    const RECT r = ClientRect(wnd);
    return r.bottom - r.top;
}

void TWinPaintWindow::Blit(const TTCDC& Source, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                           int32_t DstX, int32_t DstY) {
    HDC src = SourceDC(Source);
    if (!src || !wnd || W < 1 || H < 1) return;
    HDC dc = GetDC(wnd);
    if (!dc) return;
    BitBlt(dc, DstX, DstY, W, H, src, SrcX, SrcY, SRCCOPY);
    ReleaseDC(wnd, dc);
}

void TWinPaintWindow::StretchBlit(const TTCDC& Source, int32_t SrcX, int32_t SrcY, int32_t SrcW,
                                  int32_t SrcH, int32_t DstX, int32_t DstY, int32_t DstW,
                                  int32_t DstH) {
    HDC src = SourceDC(Source);
    if (!src || !wnd || SrcW < 1 || SrcH < 1 || DstW < 1 || DstH < 1) return;
    HDC dc = GetDC(wnd);
    if (!dc) return;
    // Nearest pixel: the default mode on a colour display ANDs shrunk rows together and
    // HALFTONE would filter; enlargement must repeat pixels exactly.
    const int previous = SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, DstX, DstY, DstW, DstH, src, SrcX, SrcY, SrcW, SrcH, SRCCOPY);
    SetStretchBltMode(dc, previous);
    ReleaseDC(wnd, dc);
}

}  // namespace brisolan
