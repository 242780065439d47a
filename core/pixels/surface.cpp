/*
 * Implements the 32-bit surface: its own storage setup, clamped pixel reads and bounded writes,
 * fills, the rectangle kernels between two surfaces, and the two source-over pixel blends used by
 * keyed drawing. Every surface-to-surface kernel builds a BlitRect and goes through
 * ForEachPixelRow. That function clips once with this surface as source, then either hands a
 * full-width rectangle to the row operation as one run or calls it row by row. Kernels with an
 * opacity do nothing at 0 and otherwise pass it to a composite row function. FillRectThroughMask
 * repeats the same clip-and-run pattern with a byte Plane as the source.
 */
#include "pixels/surface.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "pixels/blend.h"
#include "pixels/composite_rows.h"

namespace brisolan {

namespace {

// Element size passed to AllocateStorage and the byte count per pixel for memcpy.
constexpr int32_t kPixelBytes = 4;
// The A byte of a 0xAARRGGBB pixel: ORed into freshly allocated pixels and into the colour key.
constexpr uint32_t kAlpha = 0xFF000000u;

}  // namespace

// The tagged base constructor leaves width and height 0 and no block, so the SetSize call below
// cannot take its same-size early return and really allocates.
Surface::Surface() : Plane(NoStorageTag{}) {
    // Our own storage, set up here: a virtual SetSize from the base constructor would
    // not reach this class.
    const bool ok = SetSize(4, 4);
    // 4 x 4 is far inside the size limits, so only a failed allocation could trip this.
    assert(ok);
    (void)ok;
}

Surface::~Surface() = default;

bool Surface::SetSize(int32_t W, int32_t H) {
    // Unlike Plane::SetSize, the same size keeps the pixels; the null test makes a storage-less 0
    // x 0 surface still allocate.
    if (W == width_ && H == height_ && values_ != nullptr) return true;
    // A side below 1 is widened rather than refused: SetSize(0, 5) gives a 2 x 5 surface.
    if (W < 1) W = 2;
    if (H < 1) H = 2;
    // A refused size leaves the old block, size and pixels untouched.
    if (!AllocateStorage(W, H, kPixelBytes)) return false;
    OrPixels(kAlpha);  // zeroed block: every pixel 0xFF000000
    return true;
}

void Surface::DestroyBuffer(Surface* surface) {
    delete surface;
}

// Reads never fail on a non-empty surface: on a 4 x 4 surface GetPixel(-3, 9) returns the pixel at
// (0, 3).
uint32_t Surface::GetPixel(int32_t X, int32_t Y) const {
    if (width_ < 1 || height_ < 1) return 0;
    return PixelRow(std::clamp(Y, 0, height_ - 1))[std::clamp(X, 0, width_ - 1)];
}

void Surface::GetPixelChannels(int32_t X, int32_t Y, int32_t& A, int32_t& R, int32_t& G, int32_t& B,
                               bool accumulate) const {
    const uint32_t p = GetPixel(X, Y);
    const int32_t a = static_cast<int32_t>(p >> 24), r = static_cast<int32_t>((p >> 16) & 0xFF);
    const int32_t g = static_cast<int32_t>((p >> 8) & 0xFF), b = static_cast<int32_t>(p & 0xFF);
    // Accumulating lets callers sum several samples into running totals before dividing.
    if (accumulate) {
        A += a;
        R += r;
        G += g;
        B += b;
    } else {
        A = a;
        R = r;
        G = g;
        B = b;
    }
}

void Surface::SetPixel(int32_t X, int32_t Y, uint32_t value) {
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return;
    PixelRow(Y)[X] = value;
}

void Surface::BlendPixel(int32_t X, int32_t Y, uint32_t color, uint8_t alpha) {
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return;
    uint32_t& p = PixelRow(Y)[X];
    // The full-alpha path stores the whole pixel, A included, instead of blending.
    if (alpha == 255) {
        p = color;
        return;
    }
    composite::FillBlendRowRef(&p, 1, color, alpha);
}

void Surface::Fill(uint32_t color) {
    // Null only for a display surface without a bitmap; the pixel count is taken in 64 bits.
    if (values_ == nullptr) return;
    uint32_t* p = reinterpret_cast<uint32_t*>(values_);
    std::fill(p, p + int64_t{width_} * height_, color);
}

void Surface::FillRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t color) {
    if (!ClipFillRect(X, Y, W, H)) return;
    for (int32_t r = 0; r < H; ++r) {
        uint32_t* row = PixelRow(Y + r) + X;
        std::fill(row, row + W, color);
    }
}

void Surface::FillRectBlend(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t color,
                            uint8_t opacity) {
    // Opacity 0 leaves the rectangle alone; 255 becomes a plain store of whole pixels.
    if (opacity == 0) return;
    if (opacity == 255) {
        FillRect(X, Y, W, H, color);
        return;
    }
    if (!ClipFillRect(X, Y, W, H)) return;
    for (int32_t r = 0; r < H; ++r) composite::FillBlendRow(PixelRow(Y + r) + X, W, color, opacity);
}

void Surface::OrPixels(uint32_t mask) {
    if (values_ == nullptr) return;
    uint32_t* p = reinterpret_cast<uint32_t*>(values_);
    const int64_t n = int64_t{width_} * height_;
    for (int64_t i = 0; i < n; ++i) p[i] |= mask;
}

bool Surface::IsUniform(uint32_t color) const {
    // A surface with no pixels counts as uniform.
    if (values_ == nullptr) return true;
    const uint32_t* p = reinterpret_cast<const uint32_t*>(values_);
    const uint32_t want = color & 0x00FFFFFFu;
    const int64_t n = int64_t{width_} * height_;
    uint32_t diff = 0;
    // Or the differences over a run before testing: no early branch per pixel.
    for (int64_t i = 0; i < n; i += 64) {
        const int64_t end = std::min(n, i + 64);
        for (int64_t j = i; j < end; ++j) diff |= (p[j] & 0x00FFFFFFu) ^ want;
        if (diff != 0) return false;
    }
    return true;
}

namespace {

// Runs op(d, s, n) over every clipped row pair of a surface-to-surface kernel.
template <typename RowOp>
void ForEachPixelRow(const Surface& src, Surface& dst, BlitRect rc, RowOp op) {
    // Source and destination are always different surfaces; a kernel into itself would
    // read what it has just written.
    assert(&src != &dst);
    // With asserts compiled out, this return still makes a kernel into itself do nothing.
    if (&src == &dst) return;
    if (!src.ClipBlit(dst, rc)) return;
    // After clipping, a rectangle as wide as both surfaces starts at column 0 of each.
    if (rc.W == src.Width() && rc.W == dst.Width()) {
        // Whole rows of both (every tile-to-tile call): the rows lie back to back in
        // memory, bottom row first, so the rectangle is one run of pixels.
        const int32_t bottom = rc.H - 1;
        // Blocks are at most 2^30 bytes, so W * H is at most 2^28 pixels and fits in 32 bits.
        op(dst.PixelRow(rc.dstY + bottom), src.PixelRow(rc.srcY + bottom), rc.W * rc.H);
        return;
    }
    for (int32_t r = 0; r < rc.H; ++r) {
        op(dst.PixelRow(rc.dstY + r) + rc.dstX, src.PixelRow(rc.srcY + r) + rc.srcX, rc.W);
    }
}

// memcpy needs non-overlapping memory, which the different-surface rule gives.
void CopyPixels(uint32_t* d, const uint32_t* s, int32_t n) {
    std::memcpy(d, s, static_cast<size_t>(n) * kPixelBytes);
}

// A kernel with an opacity: at 0 it changes nothing, else row(d, s, n, opacity) runs over
// every clipped row pair.
using OpacityRow = void (*)(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
void ForEachPixelRow(const Surface& src, Surface& dst, BlitRect rc, uint8_t opacity,
                     OpacityRow row) {
    // Opacity 0 returns before any clipping or row work.
    if (opacity == 0) return;
    ForEachPixelRow(src, dst, rc, [row, opacity](uint32_t* d, const uint32_t* s, int32_t n) {
        row(d, s, n, opacity);
    });
}

}  // namespace

void Surface::CopyRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                         int32_t dstX, int32_t dstY) const {
    ForEachPixelRow(*this, dest, BlitRect{W, H, srcX, srcY, dstX, dstY}, CopyPixels);
}

void Surface::BlendRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                          int32_t dstX, int32_t dstY, uint8_t opacity) const {
    if (opacity == 0) return;
    const BlitRect rc{W, H, srcX, srcY, dstX, dstY};
    // At 255 the blend copies whole pixels, A included, and the other kernels keep A.
    if (opacity == 255) {
        ForEachPixelRow(*this, dest, rc, CopyPixels);
        return;
    }
    ForEachPixelRow(*this, dest, rc, opacity, composite::BlendRow);
}

void Surface::AddRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                        int32_t dstX, int32_t dstY, uint8_t opacity) const {
    // Add, Subtract and Multiply have no separate 255 path here: the row function gets the opacity
    // as it is.
    ForEachPixelRow(*this, dest, BlitRect{W, H, srcX, srcY, dstX, dstY}, opacity,
                    composite::AddRow);
}

void Surface::SubtractRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                             int32_t dstX, int32_t dstY, uint8_t opacity) const {
    ForEachPixelRow(*this, dest, BlitRect{W, H, srcX, srcY, dstX, dstY}, opacity,
                    composite::SubtractRow);
}

void Surface::MultiplyRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                             int32_t dstX, int32_t dstY, uint8_t opacity) const {
    ForEachPixelRow(*this, dest, BlitRect{W, H, srcX, srcY, dstX, dstY}, opacity,
                    composite::MultiplyRow);
}

void Surface::CopyTo(Surface& dest, int32_t X, int32_t Y) const {
    // Parts of this surface that fall outside dest are dropped by the clip.
    CopyRectTo(dest, 0, 0, width_, height_, X, Y);
}

void Surface::BlendTo(Surface& dest, int32_t X, int32_t Y, uint8_t opacity) const {
    BlendRectTo(dest, 0, 0, width_, height_, X, Y, opacity);
}

void Surface::FillRectThroughMask(const Plane& mask, int32_t maskX, int32_t maskY, int32_t W,
                                  int32_t H, int32_t dstX, int32_t dstY, uint32_t color) {
    assert(static_cast<const Plane*>(this) != &Mask);
    // A Surface is a Plane, so this guards against the mask being this same object.
    if (static_cast<const Plane*>(this) == &mask) return;
    BlitRect rc{W, H, maskX, maskY, dstX, dstY};
    if (!mask.ClipBlit(*this, rc)) return;
    // The mask's rows are bottom-up too, so a full-width rectangle is one run in both blocks.
    if (rc.W == width_ && rc.W == mask.Width()) {  // one run, as in ForEachPixelRow
        const int32_t bottom = rc.H - 1;
        composite::MaskBlendRow(PixelRow(rc.dstY + bottom), mask.Row(rc.srcY + bottom), rc.W * rc.H,
                                color);
        return;
    }
    for (int32_t r = 0; r < rc.H; ++r) {
        composite::MaskBlendRow(PixelRow(rc.dstY + r) + rc.dstX, mask.Row(rc.srcY + r) + rc.srcX,
                                rc.W, color);
    }
}

void Surface::DrawKeyedTo(Surface& dest, int32_t X, int32_t Y, uint32_t keyColor,
                          uint8_t opacity) const {
    if (opacity == 0) return;  // both compositors leave the destination alone
    // The key carries A = 255, so only opaque pixels of keyColor are skipped; the same colour with
    // a lower A is still drawn.
    const uint32_t key = keyColor | kAlpha;
    ForEachPixelRow(*this, dest, BlitRect{width_, height_, 0, 0, X, Y},
                    [key, opacity](uint32_t* d, const uint32_t* s, int32_t n) {
                        for (int32_t i = 0; i < n; ++i) {
                            const uint32_t p = s[i];
                            if (p == key) continue;
                            // The destination's own A chooses between the opaque-only blend and
                            // the general one.
                            const bool opaque = (d[i] & kAlpha) == kAlpha;
                            if (opacity == 255) {
                                // At full opacity an opaque destination takes the source pixel as
                                // it is, its A included.
                                if (opaque)
                                    d[i] = p;
                                else
                                    BlendPixelOver(p, d[i], 255);
                            } else if (opaque) {
                                BlendPixelOverOpaque(p, d[i], opacity);
                            } else {
                                BlendPixelOver(p, d[i], opacity);
                            }
                        }
                    });
}

void BlendPixelOver(uint32_t source, uint32_t& dest, uint8_t opacity) {
    const uint32_t sa = source >> 24;
    if (sa == 0 || opacity == 0) return;
    if (sa == 255 && opacity == 255) {
        dest = source;
        return;
    }
    const uint32_t da = dest >> 24;
    // f is the source weight on a 0..65025 scale.
    const uint32_t f = uint32_t{opacity} * sa;  // 0..65025
    if (da == 0) {
        // An empty destination takes the source colour with alpha f / 256: opacity 255 and source
        // A 128 give A 127.
        dest = ((f >> 8) << 24) | (source & 0x00FFFFFFu);
        return;
    }
    // Example: opacity 255, source A 128 and destination A 255 give f 32640, t 32766 and u 65408,
    // so the result has A 255, and a channel with s 255 and d 0 becomes 127.
    const uint32_t t = ((65535u - f) * da) >> 8;
    const uint32_t u = (da << 8) + f - ((f * da) >> 8);  // >= 256 * da, so never 0
    uint32_t out = (u >> 8) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (source >> shift) & 0xFF, d = (dest >> shift) & 0xFF;
        out |= ((d * t + s * f) / u) << shift;  // at most 255
    }
    dest = out;
}

// The destination's own A is ignored and the result is always opaque.
void BlendPixelOverOpaque(uint32_t source, uint32_t& dest, uint8_t opacity) {
    const int32_t sa = static_cast<int32_t>(source >> 24);
    if (sa == 0 || opacity == 0) return;
    const int32_t c = opacity * sa;
    // 65025 occurs only when both opacity and source A are 255.
    if (c == 65025) {
        dest = kAlpha | (source & 0x00FFFFFFu);
        return;
    }
    uint32_t out = kAlpha;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t s = static_cast<int32_t>((source >> shift) & 0xFF);
        const int32_t d = static_cast<int32_t>((dest >> shift) & 0xFF);
        // Arithmetic shift of the signed product (C++20): the floor of the quotient.
        const int32_t v = d + (((s - d) * c) >> 16);
        out |= static_cast<uint32_t>(v) << shift;
    }
    dest = out;
}

}  // namespace brisolan
