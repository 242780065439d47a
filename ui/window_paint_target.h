// A real window as the paper paints into it: each copy takes the window's device
// context, sends the surface's pixels straight from memory (SetDIBitsToDevice,
// StretchDIBits) and releases the context again.
#pragma once

#include <windows.h>

#include "document/paper.h"

namespace brisolan::ui {

class WindowPaintTarget : public PaintTarget {
public:
    explicit WindowPaintTarget(HWND wnd) : wnd_(wnd) {}
    int32_t ClientWidth() const override;
    int32_t ClientHeight() const override;
    void Blit(const Surface& source, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
              int32_t dstY) override;
    // Nearest pixel (COLORONCOLOR): enlargements repeat source pixels exactly.
    void StretchBlit(const Surface& source, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                     int32_t dstX, int32_t dstY, int32_t dstW, int32_t dstH) override;

private:
    HWND wnd_;
};

}  // namespace brisolan::ui
