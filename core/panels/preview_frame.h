// The navigator picture: the whole paper reduced into a small window, with a red frame
// around the part of the paper that a drawing window shows. The paper keeps the reduced
// image (its preview image) current while it is painted; what is here sizes that image
// for a window, rebuilds it from the composite, and draws the frame into the window
// buffer. The pointer mapping of a drag over the picture is here too. Portable; the
// window that shows it is app/windows/preview_window.h.
//
// Sizes are never below one pixel, so a very wide or tall paper and an empty window
// divide by nothing. Single precision as the view, truncation toward zero.
#pragma once

#include <cstdint>

namespace brisolan {

class Paper;
class Surface;

// The largest W x H shape that fits a client of clientW x clientH, centred in it.
struct PreviewFit {
    int32_t width = 1, height = 1;
    int32_t left = 0, top = 0;
};

// Side of the box a paper's shape is fitted into while the window has no client area
// (minimised or empty): small enough that a stroke's preview refresh stays cheap.
inline constexpr int32_t kPreviewFallbackSide = 128;

// With a = W / H and c = cw / ch: c > a gives Trunc(ch * a) x ch, else cw x Trunc(cw / a);
// every side at least 1. An empty client (a side below 1) fits the fallback box instead,
// at (0, 0).
PreviewFit FitPreview(int32_t W, int32_t H, int32_t clientW, int32_t clientH);

// What the frame shows of a drawing window's view.
struct FrameView {
    int32_t paperW = 1;              // the composite's width
    float scale = 1;                 // the view's zoom factor
    float angle = 0;                 // radians; exactly 0 is not rotated
    float centerX = 0, centerY = 0;  // the rotation centre in paper coordinates
    int32_t originX = 0, originY = 0;
    int32_t scrollX = 0, scrollY = 0;
    int32_t clientW = 0, clientH = 0;  // the drawing window's client area
};

struct PreviewFramePoint {
    float x = 0, y = 0;
};

// The frame in buffer coordinates: a clamped rectangle, or (rotated) the four turned
// window corners in the order top-left, top-right, bottom-right, bottom-left with the
// dot at the middle of the top edge.
struct PreviewFrame {
    bool rotated = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    PreviewFramePoint corners[4];
    PreviewFramePoint dot;
};

PreviewFrame ComputePreviewFrame(const FrameView& view, int32_t bufferW, int32_t bufferH);
FrameView FrameViewOf(const Paper& paper, int32_t clientW, int32_t clientH);

inline constexpr uint32_t kPreviewFrameColor = 0xFFFF0000u;

// Copies the preview image into the buffer and draws the frame on it (red; a rectangle
// without anti-aliasing, a turned view's sides anti-aliased with a dot of radius 2).
void DrawPreviewFrame(const Surface& image, Surface& buffer, const PreviewFrame& frame);

// Sizes the paper's preview image and window buffer to fit (both opaque black until
// filled). False when a surface could not be sized.
bool SizePreviewSurfaces(const Paper& paper, const PreviewFit& fit);
// The whole composite shrunk into the preview image (box filter), made opaque and
// copied to the buffer.
void RebuildPreviewImage(const Paper& paper);

// Where a drag over the picture at buffer point (px, py) puts a drawing window's view:
// unrotated, the scroll positions that bring the paper point under the pointer to the
// window's centre; rotated, that paper point as the rotation centre.
struct DragTarget {
    int32_t posX = 0, posY = 0;        // unrotated
    int32_t centerX = 0, centerY = 0;  // rotated
};
// k = paperW / bufferW; margin the scroll bars' margin.
DragTarget PreviewDragTarget(int32_t px, int32_t py, int32_t paperW, int32_t bufferW, float scale,
                             int32_t margin, int32_t clientW, int32_t clientH);

}  // namespace brisolan
