#include "ui/window_paint_target.h"

#include <algorithm>

#include "pixels/surface.h"

namespace brisolan::ui {

namespace {

RECT ClientRect(HWND wnd) {
    RECT r{};
    GetClientRect(wnd, &r);
    return r;
}

// The rows Top..Top + H - 1 of Source as a bottom-up DIB of its own: the surface's
// rows are bottom-up in memory, so the lowest of them starts the block. Describing
// only those rows keeps the source origin unambiguous (a bottom-up DIB counts its
// source y from the bottom).
struct RowBlock {
    BITMAPINFO info{};
    const void* bits = nullptr;

    RowBlock(const Surface& source, int32_t top, int32_t H) {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = source.Width();
        info.bmiHeader.biHeight = H;  // positive: bottom-up
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bits = source.PixelRow(top + H - 1);
    }
};

// True when the W x H area at (X, Y) lies inside source.
bool InsideSource(const Surface& source, int32_t X, int32_t Y, int32_t W, int32_t H) {
    return source.Pixels() != nullptr && X >= 0 && Y >= 0 && W >= 1 && H >= 1 &&
           int64_t{X} + W <= source.Width() && int64_t{Y} + H <= source.Height();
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

void WindowPaintTarget::Blit(const Surface& source, int32_t srcX, int32_t srcY, int32_t W,
                             int32_t H, int32_t dstX, int32_t dstY) {
    if (!wnd_ || !InsideSource(source, srcX, srcY, W, H)) return;
    HDC dc = GetDC(wnd_);
    if (!dc) return;
    const RowBlock block(source, srcY, H);
    SetDIBitsToDevice(dc, dstX, dstY, static_cast<DWORD>(W), static_cast<DWORD>(H), srcX, 0, 0,
                      static_cast<UINT>(H), block.bits, &block.info, DIB_RGB_COLORS);
    ReleaseDC(wnd_, dc);
}

void WindowPaintTarget::StretchBlit(const Surface& source, int32_t srcX, int32_t srcY, int32_t srcW,
                                    int32_t srcH, int32_t dstX, int32_t dstY, int32_t dstW,
                                    int32_t dstH) {
    if (!wnd_ || dstW < 1 || dstH < 1 || !InsideSource(source, srcX, srcY, srcW, srcH)) return;
    HDC dc = GetDC(wnd_);
    if (!dc) return;
    // Nearest pixel: the default mode on a colour display ANDs shrunk rows together and
    // HALFTONE would filter; enlargement must repeat pixels exactly.
    const int previous = SetStretchBltMode(dc, COLORONCOLOR);
    const RowBlock block(source, srcY, srcH);
    StretchDIBits(dc, dstX, dstY, dstW, dstH, srcX, 0, srcW, srcH, block.bits, &block.info,
                  DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, previous);
    ReleaseDC(wnd_, dc);
}

}  // namespace brisolan::ui
