// Window painting and the preview image of Paper, and the memory window used by the
// tests. At 100 % and above, unrotated, the composite is copied straight into the
// window (stretched above 100 %); rotated and zoomed-out views are rendered into the
// view buffer first. Every rectangle is clipped to the paper and to the window here,
// so the platform never sees a source area outside a surface or a negative size.
#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "document/paper.h"

namespace brisolan {

namespace {

// Floor and ceiling of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Rounds toward minus infinity, where C++ division of a negative value rounds toward zero:
    // FloorDiv(-7, 2) gives -((7 + 1) / 2) = -4, not -3.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) {
    // Ceiling by negating around FloorDiv: CeilDiv(7, 2) is -FloorDiv(-7, 2) = 4.
    return -FloorDiv(-a, b);
}

// The zoom factor of an index at or above 100 % as a fraction num / den.
void ZoomFraction(int32_t zoomIndex, int32_t& num, int32_t& den) {
    // Indexed by zoom step from 0. Only step 1 has denominator 2, so the steps read 1/1, 3/2, 2,
    // 3, 4, 6 and 8.
    static const int32_t factors[] = {1, 3, 2, 3, 4, 6, 8};
    // An index outside 0 to 6 falls back to 1/1, so callers always get a usable fraction.
    num = zoomIndex >= 0 && zoomIndex <= 6 ? factors[zoomIndex] : 1;
    den = zoomIndex == 1 ? 2 : 1;
}

}  // namespace

void Paper::PaintWindow(PaintTarget* window) const {
    if (!window) return;
    // A composite without pixel memory is reported through NoteSurfaceFailure and nothing is
    // painted.
    if (composite_->Pixels() == nullptr) {
        NoteSurfaceFailure();
        return;
    }
    const int32_t cw = window->ClientWidth(), ch = window->ClientHeight();
    if (cw < 1 || ch < 1) return;
    const float s = display_.GetScale();

    // Rotated views and zoom steps below 0 cannot be a plain copy. The composite is rendered into
    // the view buffer, sized to the client area, and then copied one to one.
    if (display_.Rotated() || display_.zoomIndex < 0) {
        // SetSize may succeed yet leave another size, so both its result and the real size are
        // checked before the buffer is drawn into.
        if (!viewBuffer_->SetSize(cw, ch) || viewBuffer_->Width() != cw ||
            viewBuffer_->Height() != ch) {
            NoteSurfaceFailure();
            return;
        }
        int32_t vx, vy;
        display_.GetViewCenter(cw, ch, vx, vy);
        // The inverse scale is passed together with the view centre and the angle, and the whole
        // window area is drawn, with the desk colour given as well.
        composite_->DrawTransformedTo(*viewBuffer_, static_cast<float>(vx), static_cast<float>(vy),
                                      display_.angle, 1.0f / s, display_.deskColor);
        window->Blit(*viewBuffer_, 0, 0, cw, ch, 0, 0);
        return;
    }

    // The paper pixels that fit the window, from the scroll position on.
    int64_t sx = display_.scrollX, sy = display_.scrollY;
    int64_t dx = display_.originX, dy = display_.originY;
    // The paper pixels that fit across the window: at a scale of 2 and a window 801 wide that is
    // 400.
    int64_t sw = TruncToInt(cw / static_cast<double>(s));
    int64_t sh = TruncToInt(ch / static_cast<double>(s));
    if (sx < 0) {  // only a viewer that sets its scroll itself gets here
        // A negative scroll leaves the start of the window empty: with s = 2 and scrollX = -10,
        // drawing starts 20 window pixels further right and 10 fewer paper columns are taken.
        dx += TruncToInt(static_cast<double>(s) * -sx);
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy += TruncToInt(static_cast<double>(s) * -sy);
        sh += sy;
        sy = 0;
    }
    // Trimmed to the composite's right and bottom edges so the source never leaves the surface.
    if (sx + sw > composite_->Width()) sw = composite_->Width() - sx;
    if (sy + sh > composite_->Height()) sh = composite_->Height() - sy;
    // Scrolled beyond the paper (a window narrower than the scroll margin): nothing
    // of it shows.
    if (sw <= 0 || sh <= 0) return;
    // The destination size comes from the trimmed source; the stretch path scales sw by s into dw.
    const int32_t dw = TruncToInt(static_cast<double>(s) * sw);
    const int32_t dh = TruncToInt(static_cast<double>(s) * sh);
    // Step 0 copies pixels one to one; every other step that reaches here is a stretch.
    if (display_.zoomIndex == 0)
        window->Blit(*composite_, static_cast<int32_t>(sx), static_cast<int32_t>(sy), dw, dh,
                     static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    else
        window->StretchBlit(*composite_, static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                            static_cast<int32_t>(sw), static_cast<int32_t>(sh),
                            static_cast<int32_t>(dx), static_cast<int32_t>(dy), dw, dh);
}

void Paper::PaintRect(PaintTarget* window, int32_t X, int32_t Y, int32_t W, int32_t H) const {
    if (!window) return;
    if (composite_->Pixels() == nullptr) {
        NoteSurfaceFailure();
        return;
    }
    const int32_t cw = window->ClientWidth(), ch = window->ClientHeight();
    if (cw < 1 || ch < 1) return;
    // Only the paper changes; rectangles from records may reach far beyond it.
    {
        // Done in 64 bits so that X + W from a record cannot overflow before the clip.
        const int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t{X} + W, composite_->Width());
        const int64_t y1 = std::min<int64_t>(int64_t{Y} + H, composite_->Height());
        // A rectangle wholly off the paper paints nothing.
        if (x1 <= x0 || y1 <= y0) return;
        X = static_cast<int32_t>(x0);
        Y = static_cast<int32_t>(y0);
        W = static_cast<int32_t>(x1 - x0);
        H = static_cast<int32_t>(y1 - y0);
    }
    const float s = display_.GetScale();

    if (display_.Rotated() || display_.zoomIndex < 0) {
        // A window square that surely covers the turned and scaled rectangle.
        if (!viewBuffer_->SetSize(cw, ch) || viewBuffer_->Width() != cw ||
            viewBuffer_->Height() != ch) {
            NoteSurfaceFailure();
            return;
        }
        // Half the diagonal of a square on the longer side, scaled and plus one pixel, covers the
        // rectangle at any angle: W = 10, H = 6, s = 2 gives trunc(2 × 10 × 0.7071) + 1 = 15.
        const int32_t m = std::max(W, H);
        const int32_t half = TruncToInt(static_cast<double>(s) * m * std::sqrt(2.0) / 2.0) + 1;
        int32_t vx, vy;
        display_.GetViewCenter(cw, ch, vx, vy);
        const float cx = static_cast<float>(X + static_cast<double>(W) / 2.0);
        const float cy = static_cast<float>(Y + static_cast<double>(H) / 2.0);
        // The offset of the rectangle's centre from the view centre, in window pixels before
        // rotation.
        const float u = s * (cx - static_cast<float>(vx));
        const float v = s * (cy - static_cast<float>(vy));
        const float cosB = static_cast<float>(BrCos(-display_.angle));
        const float sinB = static_cast<float>(BrSin(-display_.angle));
        // Rotated by the negated angle and moved to the window centre, this is where the
        // rectangle's centre lands in the window.
        const float wx = cosB * u - sinB * v + static_cast<float>(cw / 2);
        const float wy = sinB * u + cosB * v + static_cast<float>(ch / 2);
        // The square, clipped to the window (and so to the view buffer).
        const int64_t qx0 = std::max<int64_t>(int64_t{TruncToInt(wx)} - half, 0);
        const int64_t qy0 = std::max<int64_t>(int64_t{TruncToInt(wy)} - half, 0);
        const int64_t qx1 = std::min<int64_t>(int64_t{TruncToInt(wx)} + half, cw);
        const int64_t qy1 = std::min<int64_t>(int64_t{TruncToInt(wy)} + half, ch);
        if (qx1 <= qx0 || qy1 <= qy0) return;
        const int32_t qx = static_cast<int32_t>(qx0), qy = static_cast<int32_t>(qy0);
        const int32_t qw = static_cast<int32_t>(qx1 - qx0), qh = static_cast<int32_t>(qy1 - qy0);
        // Only the square is rendered into the view buffer and only that square is copied, so the
        // rest of the window keeps what it shows.
        composite_->DrawTransformedRectTo(*viewBuffer_, static_cast<float>(vx),
                                          static_cast<float>(vy), qx, qy, qw, qh, display_.angle,
                                          1.0f / s, display_.deskColor);
        window->Blit(*viewBuffer_, qx, qy, qw, qh, qx, qy);
        return;
    }

    // Unrotated at 100 % or more: the paper pixels that can show in the window (one
    // pixel of slack for 150 %), then the window rectangle of the zoom step.
    int32_t num, den;
    ZoomFraction(display_.zoomIndex, num, den);
    const int64_t ox = display_.GetOriginX(), oy = display_.GetOriginY();
    // FloorDiv(-ox * den, num) is the paper column at the window's left edge. At 150 % with an
    // origin of -30 that is 20, and less one of slack it is 19.
    const int64_t x0 = std::max<int64_t>(X, FloorDiv(-ox * den, num) - 1);
    const int64_t y0 = std::max<int64_t>(Y, FloorDiv(-oy * den, num) - 1);
    // The right limit is worked out the same way from the window width, rounded up and widened by
    // one.
    const int64_t x1 = std::min<int64_t>(int64_t{X} + W, CeilDiv((cw - ox) * den, num) + 1);
    const int64_t y1 = std::min<int64_t>(int64_t{Y} + H, CeilDiv((ch - oy) * den, num) + 1);
    // No part of the rectangle falls inside the window.
    if (x1 <= x0 || y1 <= y0) return;
    const int64_t x = x0, y = y0, w = x1 - x0, h = y1 - y0;
    auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    if (display_.zoomIndex == 0) {
        window->Blit(*composite_, i32(x), i32(y), i32(w), i32(h), i32(ox + x), i32(oy + y));
        return;
    }
    // The window position and size are num / den times the paper ones, using integer division.
    // Continuing the example, column 19 lands at -30 + 57 / 2 = -2, so the slack column starts
    // just left of the window.
    window->StretchBlit(*composite_, i32(x), i32(y), i32(w), i32(h), i32(ox + num * x / den),
                        i32(oy + num * y / den), i32(num * w / den), i32(num * h / den));
}

void Paper::UpdatePreview(int32_t X, int32_t Y, int32_t W, int32_t H) const {
    if (previewOff_) return;
    // Without deferral, each change is shrunk into the preview at once.
    if (!previewDeferred_) {
        RefreshPreview(X, Y, W, H);
        return;
    }
    const int32_t cw = composite_->Width(), ch = composite_->Height();
    const int32_t x0 = static_cast<int32_t>(std::max<int64_t>(X, 0));
    const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(Y, 0));
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{X} + W, cw));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{Y} + H, ch));
    if (x1 <= x0 || y1 <= y0) return;
    // The first pending rectangle is taken as it is; later ones widen it to the bounding box of
    // all of them.
    if (!previewPending_) {
        pendingX0_ = x0, pendingY0_ = y0, pendingX1_ = x1, pendingY1_ = y1;
        previewPending_ = true;
        return;
    }
    pendingX0_ = std::min(pendingX0_, x0), pendingY0_ = std::min(pendingY0_, y0);
    pendingX1_ = std::max(pendingX1_, x1), pendingY1_ = std::max(pendingY1_, y1);
}

void Paper::DeferPreview(bool on) const {
    // Flushing before the flag changes paints the collected area once when deferral ends. Turning
    // deferral on leaves any pending area in place.
    if (!on) FlushPreview();
    previewDeferred_ = on;
}

void Paper::FlushPreview() const {
    if (!previewPending_) return;
    // The flag is cleared first, so a preview that is switched off drops the pending area instead
    // of keeping it for later.
    previewPending_ = false;
    if (!previewOff_)
        RefreshPreview(pendingX0_, pendingY0_, pendingX1_ - pendingX0_, pendingY1_ - pendingY0_);
}

void Paper::RefreshPreview(int32_t X, int32_t Y, int32_t W, int32_t H) const {
    const int32_t pw = previewImage_->Width(), ph = previewImage_->Height();
    const int32_t cw = composite_->Width(), ch = composite_->Height();
    // An empty preview or composite ends the call here, which also keeps the ratios below from
    // dividing by zero.
    if (pw < 1 || ph < 1 || cw < 1 || ch < 1) return;
    const int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{X} + W, cw);
    const int64_t y1 = std::min<int64_t>(int64_t{Y} + H, ch);
    if (x1 <= x0 || y1 <= y0) return;
    const float rx = static_cast<float>(pw) / static_cast<float>(cw);
    const float ry = static_cast<float>(ph) / static_cast<float>(ch);
    // The left preview column, in proportion to the paper: pw = 100, cw = 1000 and x0 = 15 give 1.
    const int32_t px = TruncToInt(static_cast<double>(pw * x0) / cw);
    const int32_t py = TruncToInt(static_cast<double>(ph * y0) / ch);
    // One extra column covers the truncation. With the figures above and x1 = 25, the width is
    // trunc(10 × 0.1) + 1 = 2, which is preview columns 1 and 2.
    const int32_t pwPart = TruncToInt(static_cast<double>(x1 - x0) * rx) + 1;
    const int32_t phPart = TruncToInt(static_cast<double>(y1 - y0) * ry) + 1;
    composite_->ShrinkRectTo(*previewImage_, px, py, pwPart, phPart);
}

void Paper::UpdatePreviewAll() const {
    // This goes through UpdatePreview, so while deferral is on a whole refresh is also held and
    // merged.
    UpdatePreview(0, 0, composite_->Width(), composite_->Height());
}

// --- The memory window ------------------------------------------------------------------

MemoryPaintTarget::MemoryPaintTarget(int32_t W, int32_t H) : screen_(std::make_unique<Surface>()) {
    screen_->SetSize(W, H);
    // Filled once, so areas that no paint reaches hold a known value for the tests.
    screen_->Fill(0xFF000000u);
}

MemoryPaintTarget::~MemoryPaintTarget() = default;

int32_t MemoryPaintTarget::ClientWidth() const {
    return screen_->Width();
}
int32_t MemoryPaintTarget::ClientHeight() const {
    return screen_->Height();
}

void MemoryPaintTarget::Blit(const Surface& source, int32_t srcX, int32_t srcY, int32_t W,
                             int32_t H, int32_t dstX, int32_t dstY) {
    // Each call is logged with its destination size equal to its source size and the stretch flag
    // off, so tests can check what was painted and where.
    copies.push_back({srcX, srcY, W, H, dstX, dstY, W, H, false});
    source.CopyRectTo(*screen_, srcX, srcY, W, H, dstX, dstY);
}

void MemoryPaintTarget::StretchBlit(const Surface& source, int32_t srcX, int32_t srcY, int32_t srcW,
                                    int32_t srcH, int32_t dstX, int32_t dstY, int32_t dstW,
                                    int32_t dstH) {
    // Logged before the size check, so even an empty stretch shows up in copies.
    copies.push_back({srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH, true});
    if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return;
    // Only destination pixels inside the screen are written. The source coordinates come from the
    // mapping below.
    const int32_t x0 = std::max(dstX, 0), x1 = std::min(dstX + dstW, screen_->Width());
    const int32_t y0 = std::max(dstY, 0), y1 = std::min(dstY + dstH, screen_->Height());
    for (int32_t y = y0; y < y1; ++y) {
        // The nearest source row is picked by proportion: srcH = 2 over dstH = 3 takes rows 0, 0
        // and 1. The product is worked out in 64 bits.
        const int32_t sy = srcY + static_cast<int32_t>(int64_t{y - dstY} * srcH / dstH);
        uint32_t* row = screen_->PixelRow(y);
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t sx = srcX + static_cast<int32_t>(int64_t{x - dstX} * srcW / dstW);
            row[x] = source.GetPixel(sx, sy);
        }
    }
}

}  // namespace brisolan
