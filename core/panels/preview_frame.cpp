/*
 * Maps between the paper, its reduced navigator picture and a drawing window's view. FitPreview
 * gives the picture's size, SizePreviewSurfaces applies that size to the paper's preview image and
 * window buffer, and RebuildPreviewImage fills both from the composite. FrameViewOf copies the
 * view's fields so that ComputePreviewFrame can scale them by buffer width over paper width.
 * DrawPreviewFrame copies the image into the buffer before drawing, so the image must already be
 * current. PreviewDragTarget inverts the same scale for a pointer position.
 */
#include "panels/preview_frame.h"

#include <algorithm>

#include "base/numeric.h"
#include "document/paper.h"
#include "pixels/surface.h"

namespace brisolan {

PreviewFit FitPreview(int32_t W, int32_t H, int32_t clientW, int32_t clientH) {
    const bool empty = clientW < 1 || clientH < 1;
    // An empty client is fitted into the 128 x 128 box, and left and top stay at 0. Example: a 400
    // x 200 paper in a 300 x 300 client gives a = 2 and c = 1, so the fit is 300 x Trunc(300 / 2)
    // = 300 x 150, placed at (0, 75).
    if (empty) clientW = clientH = kPreviewFallbackSide;
    W = std::max(W, 1);
    H = std::max(H, 1);
    const float a = static_cast<float>(W) / static_cast<float>(H);
    const float c = static_cast<float>(clientW) / static_cast<float>(clientH);
    PreviewFit fit;
    if (c > a) {
        fit.width = TruncToInt(static_cast<float>(clientH) * a);
        fit.height = clientH;
    } else {
        fit.width = clientW;
        fit.height = TruncToInt(static_cast<float>(clientW) / a);
    }
    // Example: for a 10000 x 1 paper in a 100 x 100 client, the height truncates to 0 and is
    // raised to 1.
    fit.width = std::clamp(fit.width, 1, clientW);
    fit.height = std::clamp(fit.height, 1, clientH);
    if (!empty) {
        fit.left = clientW / 2 - fit.width / 2;
        fit.top = clientH / 2 - fit.height / 2;
    }
    return fit;
}

FrameView FrameViewOf(const Paper& paper, int32_t clientW, int32_t clientH) {
    const ViewTransform& v = paper.View();
    FrameView f;
    // Kept at least 1 so that the ratio in ComputePreviewFrame never divides by zero.
    f.paperW = std::max(paper.Composite().Width(), 1);
    f.scale = v.GetScale();
    f.angle = v.angle;
    f.centerX = v.centerX;
    f.centerY = v.centerY;
    // The fields, not GetOriginX: a scrolled view's window x of paper x 0 is negative,
    // which the frame would count twice beside the scroll.
    f.originX = v.originX;
    f.originY = v.originY;
    f.scrollX = v.scrollX;
    f.scrollY = v.scrollY;
    f.clientW = clientW;
    f.clientH = clientH;
    return f;
}

PreviewFrame ComputePreviewFrame(const FrameView& view, int32_t bufferW, int32_t bufferH) {
    PreviewFrame f;
    const float z = view.scale;
    const float r = static_cast<float>(bufferW) / static_cast<float>(std::max(view.paperW, 1));
    const float dw = static_cast<float>(view.clientW), dh = static_cast<float>(view.clientH);
    if (view.angle == 0.0f) {
        // r is the number of buffer pixels per paper pixel. Example: a buffer 100 wide, a paper
        // 1000 wide (r = 0.1), zoom 2, client 800, origin 0 and scroll 0 give left 0 and right 0.1
        // * 800 / 2 = 40.
        f.left = view.originX != 0 ? r * static_cast<float>(view.scrollX - view.originX) / z
                                   : r * static_cast<float>(view.scrollX);
        f.top = view.originY != 0 ? r * static_cast<float>(view.scrollY - view.originY) / z
                                  : r * static_cast<float>(view.scrollY);
        f.right = f.left + r * dw / z;
        f.bottom = f.top + r * dh / z;
        const float maxX = static_cast<float>(bufferW - 1), maxY = static_cast<float>(bufferH - 1);
        // Left and top stop at 0. A right or bottom edge that reaches the buffer size is moved to
        // the buffer's last pixel.
        if (f.left < 0) f.left = 0;
        if (f.top < 0) f.top = 0;
        if (f.right >= static_cast<float>(bufferW)) f.right = maxX;
        if (f.bottom >= static_cast<float>(bufferH)) f.bottom = maxY;
        return f;
    }
    f.rotated = true;
    // Each window corner, taken relative to the window centre, is turned by the angle, shrunk by
    // the zoom, moved to the rotation centre and scaled by r.
    const float c = static_cast<float>(BrCos(view.angle));
    const float s = static_cast<float>(BrSin(view.angle));
    const float hx = dw / 2, hy = dh / 2;
    const PreviewFramePoint window[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    for (int i = 0; i < 4; ++i) {
        const float x = window[i].x, y = window[i].y;
        f.corners[i].x = (x * c - y * s) * r / z + r * view.centerX;
        f.corners[i].y = (x * s + y * c) * r / z + r * view.centerY;
    }
    // The dot sits on the top edge, so the view's upward direction shows in the turned frame.
    f.dot.x = (f.corners[0].x + f.corners[1].x) / 2;
    f.dot.y = (f.corners[0].y + f.corners[1].y) / 2;
    return f;
}

void DrawPreviewFrame(const Surface& image, Surface& buffer, const PreviewFrame& f) {
    // The image is copied first, which erases any earlier frame from the buffer.
    image.CopyTo(buffer, 0, 0);
    const uint32_t red = kPreviewFrameColor;
    if (!f.rotated) {
        buffer.DrawLine(red, false, f.left, f.top, f.right, f.top);
        buffer.DrawLine(red, false, f.left, f.top, f.left, f.bottom);
        buffer.DrawLine(red, false, f.right, f.top, f.right, f.bottom);
        buffer.DrawLine(red, false, f.left, f.bottom, f.right, f.bottom);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const PreviewFramePoint& a = f.corners[i];
        const PreviewFramePoint& b = f.corners[(i + 1) % 4];
        buffer.DrawLine(red, true, a.x, a.y, b.x, b.y);
    }
    buffer.DrawDab(red, false, f.dot.x, f.dot.y, 2, 1);
}

bool SizePreviewSurfaces(const Paper& paper, const PreviewFit& fit) {
    Surface& buffer = paper.PreviewWindowBuffer();
    Surface& image = paper.PreviewImage();
    // The image is sized only after the buffer has been sized successfully.
    return buffer.SetSize(fit.width, fit.height) && image.SetSize(fit.width, fit.height);
}

void RebuildPreviewImage(const Paper& paper) {
    Surface& image = paper.PreviewImage();
    paper.Composite().ShrinkTo(image);
    image.OrPixels(0xFF000000u);
    image.CopyTo(paper.PreviewWindowBuffer(), 0, 0);
}

DragTarget PreviewDragTarget(int32_t px, int32_t py, int32_t paperW, int32_t bufferW, float scale,
                             int32_t margin, int32_t clientW, int32_t clientH) {
    // Example: a paper 1000 wide and a buffer 100 wide give k = 10, so px 30 is paper x 300. With
    // zoom 2, margin 0 and client 800, posX = 600 - 400 = 200 and centerX = 300.
    const float k = static_cast<float>(paperW) / static_cast<float>(std::max(bufferW, 1));
    DragTarget t;
    const float x = static_cast<float>(px) * k, y = static_cast<float>(py) * k;
    t.posX = margin + TruncToInt(x * scale) - clientW / 2;
    t.posY = margin + TruncToInt(y * scale) - clientH / 2;
    t.centerX = TruncToInt(x);
    t.centerY = TruncToInt(y);
    return t;
}

}  // namespace brisolan
